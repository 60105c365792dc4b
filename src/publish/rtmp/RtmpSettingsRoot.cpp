#include "publish/rtmp/RtmpSettingsRoot.h"

#include <atomic>

namespace {
std::atomic<settings::QuorvanSettings*> g_root{nullptr};
}

void setRtmpSettingsRoot(settings::QuorvanSettings* root) { g_root.store(root); }

settings::QuorvanSettings* rtmpSettingsRoot() { return g_root.load(); }
