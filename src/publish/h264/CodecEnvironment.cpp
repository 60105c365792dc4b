#include "publish/h264/CodecEnvironment.h"

#include <atomic>

namespace codec_env {
namespace {
std::atomic<PacketMemoryAllocator*> g_allocator{nullptr};
std::atomic<settings::QuorvanSettings*> g_settings{nullptr};
std::atomic<FrameRateRule> g_frameRateRule{nullptr};
} // namespace

void setAllocator(PacketMemoryAllocator* allocator) { g_allocator.store(allocator); }
PacketMemoryAllocator* allocator() { return g_allocator.load(); }
void setSettingsRoot(settings::QuorvanSettings* root) { g_settings.store(root); }
settings::QuorvanSettings* settingsRoot() { return g_settings.load(); }
void setBroadcastFrameRateRule(FrameRateRule rule) { g_frameRateRule.store(rule); }
FrameRateRule broadcastFrameRateRule() { return g_frameRateRule.load(); }

} // namespace codec_env
