#pragma once

// What the audio stages need of the program around them that the commander tree does not give:
// the packet pool of new frames and the settings root. The root commander installs both; tests
// install their own.

class PacketMemoryAllocator;

namespace settings {
class QuorvanSettings;
}

namespace audio_env {

// Null: frames get plain buffers of their own.
void setAllocator(PacketMemoryAllocator* allocator);
PacketMemoryAllocator* allocator();

// Null: the stages keep the values they were configured with.
void setSettingsRoot(settings::QuorvanSettings* root);
settings::QuorvanSettings* settingsRoot();

// The mixer's +18 dB ceiling: 10^(18/20); an endpoint volume of 1.0 is this gain.
constexpr double masterGain = 7.943282347242815;

} // namespace audio_env
