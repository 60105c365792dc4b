#include "publish/rtmp/RtmpSettingsRoot.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<settings::QuorvanSettings*> g_root{nullptr};
std::mutex g_secretsMutex;
RtmpSecrets g_secrets;
} // namespace

void setRtmpSettingsRoot(settings::QuorvanSettings* root) { g_root.store(root); }

settings::QuorvanSettings* rtmpSettingsRoot() { return g_root.load(); }

void setRtmpSecrets(const RtmpSecrets& secrets)
{
    std::lock_guard lock(g_secretsMutex);
    g_secrets = secrets;
}

RtmpSecrets rtmpSecrets()
{
    std::lock_guard lock(g_secretsMutex);
    return g_secrets;
}
