#pragma once
// What the capture layer needs of the program around it: the settings it reads, the root of
// the commander tree that its device events go through, the packet allocator of its frames
// and the clock of its time stamps. The program installs its own; tests install fakes.
#include <functional>
#include <set>
#include <string>

class Command;
class CommandTarget;
class PacketMemoryAllocator;

class CaptureSettings {
public:
    virtual ~CaptureSettings();
    // The crashed-camera list (`camera_crash_id`, `camera_crash_name`), saved at each change.
    virtual bool isCrashedCamera(const std::string& id);
    virtual void addCrashedCamera(const std::string& id, const std::string& name);
    virtual void removeCrashedCamera(const std::string& id);
    virtual int deviceTimestampMethod();        // device_timestamp_method, 2
    virtual int deviceAsyncThresholdLevel1();   // device_async_treshold_level_1, 2000
    virtual int deviceAsyncThresholdLevel2();   // device_async_treshold_level_2, 2500
    virtual bool directshowBlackmagic();        // directshow_blackmagic, false
    // The recorder box's encoding: destination size (both at least 1 to apply), bit rates in kbit/s.
    virtual int bmh264Width();                  // bmh264_width, 0
    virtual int bmh264Height();                 // bmh264_height, 0
    virtual int bmh264VideoBitrate();           // bmh264_video_bitrate, 6000
    virtual int bmh264AudioBitrate();           // bmh264_audio_bitrate, 128

private:
    std::set<std::string> m_crashIds;
};

namespace capture_env {

// Null installs the built-in defaults.
void setSettings(CaptureSettings* settings);
CaptureSettings& settings();

// The commander whose execCommand runs the layer's synchronous commands (the root commander).
void setCommandRoot(CommandTarget* root);
CommandTarget* commandRoot();
// Runs `command` synchronously through the root; false (and a log line) without one.
bool execute(Command& command);
// Hands `command` to the GUI thread (CommandTarget::post), which owns it from then on.
void post(Command* command);

void setAllocator(PacketMemoryAllocator* allocator);
PacketMemoryAllocator* allocator();

// Program time in ms (elapsedMs unless a test sets its own).
void setTimeSource(std::function<double()> now);
double now();

} // namespace capture_env

// printf-style INFO line through the program log.
void captureLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
