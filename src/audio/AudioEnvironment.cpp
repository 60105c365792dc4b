#include "audio/AudioEnvironment.h"

#include <atomic>

namespace {
std::atomic<PacketMemoryAllocator*> g_allocator{nullptr};
std::atomic<settings::QuorvanSettings*> g_root{nullptr};
} // namespace

namespace audio_env {

void setAllocator(PacketMemoryAllocator* allocator) { g_allocator = allocator; }
PacketMemoryAllocator* allocator() { return g_allocator; }
void setSettingsRoot(settings::QuorvanSettings* root) { g_root = root; }
settings::QuorvanSettings* settingsRoot() { return g_root; }

} // namespace audio_env
