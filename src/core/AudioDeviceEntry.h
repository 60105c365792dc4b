#pragma once

#include <string>
#include <vector>

// The device lists of the audio grabber that GetAudioDeviceListCmd asks for: the devices that
// go with the camera and those that go with the screen. None asks for no list.
enum class AudioDeviceList : int {
    None = 0,
    Camera = 1,
    Screen = 2,
};

// One selectable audio device.
struct AudioDeviceEntry {
    enum Type : int {
        TypeNone = 100,        // 'd'
        TypeInput = 101,       // 'e': an input, also "Default input device"
        TypeCaptureDevice = 102, // 'f': the audio of the selected video capture device
        TypeLoopback = 103,    // 'g': what the speakers play ("Speakers' Audio")
        TypeCameraMic = 110,   // 'n': an input recognised as a known camera's microphone
    };

    std::string name;
    int type = TypeNone;
    std::string id;
    std::string path;
};

// A device that the running recorder set created from an entry, with the settings it runs
// with; present is false when its recorder could not be set up or started.
struct MixDeviceRecord {
    std::string id;
    std::string name;
    int type = 0;
    int sourceId = 0;
    bool present = true;
    double volume = 1.0;
    bool mute = false;
    bool mono = false;
};

// Whether an input (anything but the speakers' loopback) of the running set is present. The
// automatic mix of a camera show takes the speakers out only then: a show whose inputs all
// failed to open (a machine without a microphone) keeps the speakers' sound.
inline bool anInputIsInTheMix(const std::vector<MixDeviceRecord>& inUse)
{
    for (const MixDeviceRecord& r : inUse)
        if (r.present && r.type != AudioDeviceEntry::TypeLoopback)
            return true;
    return false;
}
