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

} // namespace codec_env
