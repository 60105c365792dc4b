#include "capture/VideoDeviceNotifier.h"

#include "capture/CaptureEnvironment.h"
#include "capture/DShowDevices.h"
#include "core/Commands.h"
#include "platform/dshow/DeviceEnumerator.h"
#include "platform/dshow/UdevVideoMonitor.h"

#include <QSocketNotifier>

#include <set>

namespace {
CaptureDeviceInfoList g_list;
std::uint64_t g_version = 0;
int g_managers = 0;
VideoDeviceNotifier* g_notifier = nullptr;

class UdevSource : public HotPlugSource {
public:
    bool start(std::function<void()> changed) override
    {
        m_changed = std::move(changed);
        return m_monitor.fd() >= 0;
    }
    void stop() override { m_changed = nullptr; }
    int fd() const override { return m_monitor.fd(); }
    void onReadable() override
    {
        if (m_monitor.drain() && m_changed)
            m_changed();
    }

private:
    UdevVideoMonitor m_monitor;
    std::function<void()> m_changed;
};

class RegistrySource : public HotPlugSource {
public:
    bool start(std::function<void()> changed) override
    {
        stop();
        m_id = DeviceRegistry::instance().addListener(std::move(changed));
        return true;
    }
    void stop() override
    {
        if (m_id)
            DeviceRegistry::instance().removeListener(m_id);
        m_id = 0;
    }
    ~RegistrySource() override { stop(); }

private:
    int m_id = 0;
};
} // namespace

VideoDeviceNotifier::VideoDeviceNotifier()
{
    m_sources.push_back(std::make_unique<UdevSource>());
    m_sources.push_back(std::make_unique<RegistrySource>());
}

VideoDeviceNotifier::~VideoDeviceNotifier() { unregisterNotifications(); }

void VideoDeviceNotifier::addSource(std::unique_ptr<HotPlugSource> source)
{
    if (m_registered)
        source->start([this] { rescanVideoDevices(); });
    m_sources.push_back(std::move(source));
}

bool VideoDeviceNotifier::registerNotifications()
{
    bool any = false;
    for (auto& source : m_sources)
        any = source->start([this] { rescanVideoDevices(); }) || any;
    m_registered = true;
    if (any)
        rescanVideoDevices();
    return any;
}

void VideoDeviceNotifier::unregisterNotifications()
{
    for (auto& source : m_sources)
        source->stop();
    m_registered = false;
}

void VideoDeviceNotifier::rescanVideoDevices()
{
    std::set<std::string> old;
    for (const auto& d : g_list)
        old.insert(d.deviceId);
    EnumCaptureDevices(g_list, CLSID_VideoInputDeviceCategory);
    bool raised = false;
    // Copy the paths first: a handler of the event may reach the list again.
    std::vector<std::string> arrived;
    for (const auto& d : g_list) {
        if (old.erase(d.deviceId))
            continue;
        if (!raised) {
            ++g_version;
            raised = true;
        }
        arrived.push_back(d.deviceId);
    }
    if (!old.empty() && !raised)
        ++g_version;
    for (const auto& path : arrived) {
        DeviceStateEventCmd cmd(path, DeviceState::Arrived);
        capture_env::execute(cmd);
    }
    for (const auto& path : old) {
        DeviceStateEventCmd cmd(path, DeviceState::Removed);
        capture_env::execute(cmd);
    }
}

const CaptureDeviceInfoList& VideoDeviceNotifier::sharedList() { return g_list; }
std::uint64_t VideoDeviceNotifier::sharedVersion() { return g_version; }
VideoDeviceNotifier* VideoDeviceNotifier::current() { return g_notifier; }

void VideoDeviceNotifier::watchFromEventLoop(QObject* owner)
{
    if (!g_notifier)
        return;
    for (const auto& source : g_notifier->sources()) {
        if (source->fd() < 0)
            continue;
        auto* watch = new QSocketNotifier(source->fd(), QSocketNotifier::Read, owner);
        HotPlugSource* raw = source.get();
        QObject::connect(watch, &QSocketNotifier::activated, owner, [raw] { raw->onReadable(); });
    }
}

void VideoDeviceNotifier::acquire()
{
    if (g_managers == 0) {
        g_notifier = new VideoDeviceNotifier();
        g_notifier->registerNotifications();
    }
    ++g_managers;
}

void VideoDeviceNotifier::release()
{
    if (g_managers <= 0)
        return;
    if (--g_managers == 0) {
        delete g_notifier;
        g_notifier = nullptr;
    }
}
