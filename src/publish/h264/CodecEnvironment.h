#pragma once

// What the codec stages need of the program around them that the commander tree does not give:
// the packet pool of the coded and decoded frames and the settings root. The root commander
// installs both; tests install their own.

class PacketMemoryAllocator;

namespace settings {
class QuorvanSettings;
}

namespace codec_env {

// Null: frames get plain buffers of their own.
void setAllocator(PacketMemoryAllocator* allocator);
PacketMemoryAllocator* allocator();

// Null: the stages keep the values they were given by commands.
void setSettingsRoot(settings::QuorvanSettings* root);
settings::QuorvanSettings* settingsRoot();

// The broadcast frame rate (frames per second) of the settings root, device rate included; the
// root commander installs the pipeline's rule. Null: time scale 90000 over a whole frame
// duration of 90000 / max(frames_per_second, 2) of the broadcast level.
using FrameRateRule = double (*)(settings::QuorvanSettings* root);
void setBroadcastFrameRateRule(FrameRateRule rule);
FrameRateRule broadcastFrameRateRule();

} // namespace codec_env
