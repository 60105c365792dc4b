#pragma once

#include <vector>

#include "core/AudioDeviceEntry.h"

// The selectable audio sources: sound-server endpoints on the sound server's side, ALSA
// capture devices on the ALSA side.
class AudioDeviceCommon {
public:
    enum DataFlow : int { Render = 0, Capture = 1 };

    // Endpoints of one direction as entries of the given type (110 for a known camera's
    // microphone). Monitors of outputs are not capture endpoints. False when the server
    // cannot be reached.
    static bool GetAudioDevices(std::vector<AudioDeviceEntry>& out, int dataFlow, int type);
    static void ListAudioSources(std::vector<AudioDeviceEntry>& out);
    // The ALSA capture devices in the order whose position is the device index.
    static std::vector<AudioDeviceEntry> alsaCaptureDevices();

    // At start-up: the sound server's interfaces when a server answers within timeoutMs, the
    // ALSA ones when none does. Logs the choice; true for the sound server. Only the sound side
    // follows it: the platform switch (os::isWindowsVersion6), which the game capture and the
    // renderers read, is left as it is.
    static bool chooseSoundInterfaces(unsigned timeoutMs = 2000);
    // The side every recorder, player and device list takes: the sound server's with the modern
    // platform interfaces and a server that answered (or was never asked), else ALSA's.
    static bool soundServerSide();
};
