#include "capture/CaptureEnvironment.h"

#include "core/Command.h"
#include "core/CommandTarget.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/Log.h"
#include "os/Time.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
std::mutex g_crashMutex;
std::atomic<CaptureSettings*> g_settings{nullptr};
std::atomic<CommandTarget*> g_root{nullptr};
std::atomic<PacketMemoryAllocator*> g_allocator{nullptr};
std::mutex g_timeMutex;
std::function<double()> g_now;

CaptureSettings& defaults()
{
    static CaptureSettings s;
    return s;
}
} // namespace

CaptureSettings::~CaptureSettings() = default;

bool CaptureSettings::isCrashedCamera(const std::string& id)
{
    std::lock_guard<std::mutex> lock(g_crashMutex);
    return m_crashIds.count(id) != 0;
}

void CaptureSettings::addCrashedCamera(const std::string& id, const std::string&)
{
    std::lock_guard<std::mutex> lock(g_crashMutex);
    m_crashIds.insert(id);
}

void CaptureSettings::removeCrashedCamera(const std::string& id)
{
    std::lock_guard<std::mutex> lock(g_crashMutex);
    m_crashIds.erase(id);
}

int CaptureSettings::deviceTimestampMethod() { return 2; }
int CaptureSettings::deviceAsyncThresholdLevel1() { return 2000; }
int CaptureSettings::deviceAsyncThresholdLevel2() { return 2500; }
bool CaptureSettings::directshowBlackmagic() { return false; }
int CaptureSettings::bmh264Width() { return 0; }
int CaptureSettings::bmh264Height() { return 0; }
int CaptureSettings::bmh264VideoBitrate() { return 6000; }
int CaptureSettings::bmh264AudioBitrate() { return 128; }

namespace capture_env {

void setSettings(CaptureSettings* settings) { g_settings = settings; }
CaptureSettings& settings()
{
    CaptureSettings* s = g_settings.load();
    return s ? *s : defaults();
}

void setCommandRoot(CommandTarget* root) { g_root = root; }
CommandTarget* commandRoot() { return g_root.load(); }

bool execute(Command& command)
{
    CommandTarget* root = g_root.load();
    if (!root) {
        captureLog("capture: no commander tree for %s", command.name());
        return false;
    }
    root->execCommand(&command);
    return true;
}

void post(Command* command) { CommandTarget::post(command); }

void setAllocator(PacketMemoryAllocator* allocator) { g_allocator = allocator; }
PacketMemoryAllocator* allocator()
{
    if (PacketMemoryAllocator* a = g_allocator.load())
        return a;
    static GlobalMemoryAllocator pool;
    return &pool;
}

void setTimeSource(std::function<double()> now)
{
    std::lock_guard<std::mutex> lock(g_timeMutex);
    g_now = std::move(now);
}

double now()
{
    {
        std::lock_guard<std::mutex> lock(g_timeMutex);
        if (g_now)
            return g_now();
    }
    return elapsedMs();
}

} // namespace capture_env

void captureLog(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log(text);
}
