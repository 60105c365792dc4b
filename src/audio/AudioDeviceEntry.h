#pragma once

#include <string>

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
