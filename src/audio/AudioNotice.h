#pragma once

#include <functional>
#include <string>

// Information boxes of the audio devices ("OK" only). The application installs a handler
// that shows them through its message-box path; without one they are logged only.
using AudioNoticeHandler = std::function<void(const std::string& title, const std::string& text)>;

void setAudioNoticeHandler(AudioNoticeHandler handler);
void showAudioNotice(const std::string& title, const std::string& text);
