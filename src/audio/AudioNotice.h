#pragma once

#include <string>

// Information boxes of the audio devices ("OK" only). Each notice is logged and posted as a
// MessageBoxCmd, so it opens through the message-box path of the GUI thread whichever thread
// the device code runs on; without a GUI thread to post to, the log line is all that remains.
void showAudioNotice(const std::string& title, const std::string& text);

// What the user is told of recording devices that are lost during a show (the sound server
// ended, the device was removed) and come back: once when the first of them is lost, once when
// the last of them is back. A device that ends while it is lost (the show stops) is let go
// without a word. Any thread.
namespace sound_loss {
void deviceLost();
void deviceBack();
void lostDeviceEnded();
} // namespace sound_loss
