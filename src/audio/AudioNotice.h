#pragma once

#include <string>

// Information boxes of the audio devices ("OK" only). Each notice is logged and posted as a
// MessageBoxCmd, so it opens through the message-box path of the GUI thread whichever thread
// the device code runs on; without a GUI thread to post to, the log line is all that remains.
void showAudioNotice(const std::string& title, const std::string& text);
