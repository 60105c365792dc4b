#pragma once
// The folder downloaded programs are saved in before they are checked and started: private to
// the user (0700, owned by the user, no link), under the user's runtime folder, else a folder
// of an unpredictable name made in the temporary folder for this process.
#include <string>

// The folder's path (no trailing "/"), made when missing; empty, with the reason in error,
// when no such folder can be had.
std::string privateDownloadFolder(std::string& error);
