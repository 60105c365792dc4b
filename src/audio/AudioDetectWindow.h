#pragma once

#include <functional>
#include <memory>

class PulseConnection;

// Watches the sound server for audio endpoints that appear or go away and reports each such
// change once. The report runs on the watch's own thread; the owner hands it to the GUI
// thread (the audio grabber posts AudioDevicesChangedCmd). When the server cannot be reached
// the watch exists and never reports.
class AudioDetectWindow {
public:
    using ChangeHandler = std::function<void()>;

    explicit AudioDetectWindow(ChangeHandler onChange);
    ~AudioDetectWindow();
    AudioDetectWindow(const AudioDetectWindow&) = delete;
    AudioDetectWindow& operator=(const AudioDetectWindow&) = delete;

    bool isRegistered() const { return m_registered; }

    // One server event: facility and type bits as the server sends them. Sources cover
    // every endpoint (an output brings its monitor), so their arrival and removal count.
    static bool isDeviceChange(unsigned facility, unsigned type);
    void onEvent(unsigned facility, unsigned type);

private:
    std::unique_ptr<PulseConnection> m_conn;
    ChangeHandler m_onChange;
    bool m_registered = false;
};
