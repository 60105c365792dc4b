#pragma once

#include <string>

// Where the raw audio dump named by the setting "SaveRawAAc" goes: the file name part of the
// setting (any folder in it is dropped), sanitised, with the fixed extension ".aac", inside the
// user data folder. The dump is deleted at each broadcast start and appended to per frame, so
// the setting must not be able to reach any other file. Empty when the setting is empty or
// leaves no name.
std::string rawAudioDumpPath(const std::string& setting);
