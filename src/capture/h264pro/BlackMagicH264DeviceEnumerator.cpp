#include "capture/h264pro/BlackMagicH264DeviceEnumerator.h"

#include "capture/CaptureEnvironment.h"
#include "core/Commands.h"

#include <algorithm>

BlackMagicH264DeviceEnumerator::BlackMagicH264DeviceEnumerator(Seams seams) : m_seams(std::move(seams)), m_notify(*this)
{
    if (!m_seams.post)
        m_seams.post = [](Command* c) { capture_env::post(c); };
    std::shared_ptr<h264pro::IBMDStreamingDiscovery> discovery;
    if (FAILED(h264pro::createStreamingDiscovery(&discovery)) || !discovery) {
        captureLog("A DeckLink iterator could not be created. Maybe DeckLink drivers not installed.");
        return;
    }
    // The discovery reports the boxes already connected before it returns; those arrive without
    // an announcement, since the discovery is stored only afterwards.
    if (const HRESULT hr = discovery->InstallDeviceNotifications(&m_notify); FAILED(hr)) {
        captureLog("Failed to install Blackmagic streaming device notifications 0x%08x", unsigned(hr));
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_discovery = std::move(discovery);
}

BlackMagicH264DeviceEnumerator::~BlackMagicH264DeviceEnumerator()
{
    std::shared_ptr<h264pro::IBMDStreamingDiscovery> discovery;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        discovery.swap(m_discovery);
    }
    if (discovery)
        discovery->UninstallDeviceNotifications();
    discovery.reset();
    std::vector<DeviceEntry> devices;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        devices.swap(m_devices);
    }
}

void BlackMagicH264DeviceEnumerator::GetDevices(std::vector<std::shared_ptr<CaptureDevBase>>& out) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const DeviceEntry& e : m_devices)
        out.push_back(e.second);
}

bool BlackMagicH264DeviceEnumerator::hasDiscovery() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_discovery != nullptr;
}

std::vector<BlackMagicH264DeviceEnumerator::DeviceEntry>::iterator
BlackMagicH264DeviceEnumerator::find(h264pro::IDeckLink* box)
{
    return std::find_if(m_devices.begin(), m_devices.end(), [box](const DeviceEntry& e) { return e.first == box; });
}

void BlackMagicH264DeviceEnumerator::post(const std::string& id, DeviceState state)
{
    m_seams.post(new DeviceStateEventCmd(id, state));
}

HRESULT
BlackMagicH264DeviceEnumerator::CDevNotify::StreamingDeviceArrived(const std::shared_ptr<h264pro::IDeckLink>& box)
{
    if (!box)
        return S_OK;
    std::shared_ptr<h264pro::IBMDStreamingDeviceInput> input;
    if (FAILED(box->QueryStreamingDeviceInput(&input)) || !input)
        return S_OK;
    captureLog("[DECKLINK_H264] IBMDStreamingDeviceNotificationCallback::StreamingDeviceArrived  IDeckLink=0x%08lx, "
               "IBMDStreamingDeviceInput=0x%08lx\n",
               static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(box.get())),
               static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(input.get())));
    std::shared_ptr<h264pro::IDeckLinkConfiguration> config;
    if (FAILED(box->QueryConfiguration(&config)) || !config)
        return S_OK;
    std::string model;
    if (FAILED(box->GetModelName(&model)))
        model.clear();

    BlackMagicH264DeviceEnumerator& e = m_owner;
    std::lock_guard<std::mutex> lock(e.m_lock);
    if (e.find(box.get()) != e.m_devices.end())
        return S_OK;
    NameEntry& name = e.m_names[model];
    std::string id;
    if (!name.savedId.empty()) {
        id.swap(name.savedId);
    } else {
        id = "BMStreaming://" + model + " [" + std::to_string(name.counter) + "]";
        ++name.counter;
    }
    auto device = std::make_shared<BlackMagicH264Device>(box, input, config, model, id, e.m_seams.device);
    e.m_devices.emplace_back(box.get(), device);
    if (e.m_discovery)
        e.post(id, DeviceState::Arrived);
    return S_OK;
}

HRESULT
BlackMagicH264DeviceEnumerator::CDevNotify::StreamingDeviceRemoved(const std::shared_ptr<h264pro::IDeckLink>& box)
{
    captureLog("[DECKLINK_H264] IBMDStreamingDeviceNotificationCallback::StreamingDeviceRemoved IDeckLink=0x%08lx\n",
               static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(box.get())));
    BlackMagicH264DeviceEnumerator& e = m_owner;
    std::shared_ptr<BlackMagicH264Device> gone;
    {
        std::lock_guard<std::mutex> lock(e.m_lock);
        auto it = e.find(box.get());
        if (it == e.m_devices.end())
            return S_OK;
        gone = it->second;
        e.m_names[gone->GetName()].savedId = gone->GetDeviceId();
        gone->onModeChanged(h264pro::kModeUnknown);
        e.m_devices.erase(it);
        if (e.m_discovery)
            e.post(gone->GetDeviceId(), DeviceState::Removed);
    }
    // A device nobody else holds is destroyed here, outside the lock (its Stop talks to the box).
    gone.reset();
    return S_OK;
}

HRESULT BlackMagicH264DeviceEnumerator::CDevNotify::StreamingDeviceModeChanged(
    const std::shared_ptr<h264pro::IDeckLink>& box, h264pro::FourCC mode)
{
    BlackMagicH264DeviceEnumerator& e = m_owner;
    std::lock_guard<std::mutex> lock(e.m_lock);
    auto it = e.find(box.get());
    if (it != e.m_devices.end())
        it->second->onModeChanged(mode);
    return S_OK;
}
