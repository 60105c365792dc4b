#pragma once

#include <string>
#include <vector>

// The saved per-device settings (setting "audio_devices" before scrambling): a count and a
// payload size (32-bit little-endian), then one record per device: mute (1 byte), mono
// (1 byte), source id (32-bit), volume (IEEE double), id length n (32-bit, at most 255) and
// n bytes of device id.
struct SavedAudioDevice {
    bool mute = false;
    bool mono = false;
    int sourceId = 0;
    double volume = 1.0;
    std::string id; // cut to 255 bytes when written
};

class SavedAudioDevices {
public:
    enum class Error { None, Empty, TooShort, BadCount, BadSize };

    static std::string encode(const std::vector<SavedAudioDevice>& devices);
    // The records of a block. A block rejected as a whole gives its error and no records; a
    // record that does not fit ends the reading and keeps the records before it.
    static Error decode(const std::string& block, std::vector<SavedAudioDevice>& out, int& count);

    static constexpr size_t maxIdLength = 255;
    static constexpr size_t recordHeader = 18;
};
