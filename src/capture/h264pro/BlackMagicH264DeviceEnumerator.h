#pragma once
// The connected recorder boxes: one BlackMagicH264Device per box, made when the box arrives and
// dropped when it goes, with its device mode forwarded. Arrivals and removals after start-up
// are announced with DeviceStateEventCmd (Arrived, Removed). Ids are
// "BMStreaming://" + model + " [n]", n counting the boxes of one model; a box unplugged and
// plugged in again gets its id back (the last removed id of each model is kept).
#include "capture/h264pro/BlackMagicH264Device.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class BlackMagicH264DeviceEnumerator {
public:
    struct Seams {
        std::function<void(Command*)> post;  // hands a command to the GUI thread
        BlackMagicH264Device::Seams device;  // given to every device made
    };

    explicit BlackMagicH264DeviceEnumerator(Seams seams = {});
    ~BlackMagicH264DeviceEnumerator();
    BlackMagicH264DeviceEnumerator(const BlackMagicH264DeviceEnumerator&) = delete;
    BlackMagicH264DeviceEnumerator& operator=(const BlackMagicH264DeviceEnumerator&) = delete;

    // Appends the devices in the order their boxes arrived.
    void GetDevices(std::vector<std::shared_ptr<CaptureDevBase>>& out) const;
    bool hasDiscovery() const;

private:
    class CDevNotify : public h264pro::IBMDStreamingDeviceNotificationCallback {
    public:
        explicit CDevNotify(BlackMagicH264DeviceEnumerator& owner) : m_owner(owner) {}
        HRESULT StreamingDeviceArrived(const std::shared_ptr<h264pro::IDeckLink>& box) override;
        HRESULT StreamingDeviceRemoved(const std::shared_ptr<h264pro::IDeckLink>& box) override;
        HRESULT StreamingDeviceModeChanged(const std::shared_ptr<h264pro::IDeckLink>& box, h264pro::FourCC mode) override;

    private:
        BlackMagicH264DeviceEnumerator& m_owner;
    };
    struct NameEntry {
        int counter = 0;
        std::string savedId;
    };
    using DeviceEntry = std::pair<h264pro::IDeckLink*, std::shared_ptr<BlackMagicH264Device>>;

    std::vector<DeviceEntry>::iterator find(h264pro::IDeckLink* box);
    void post(const std::string& id, DeviceState state);

    Seams m_seams;
    std::shared_ptr<h264pro::IBMDStreamingDiscovery> m_discovery;
    mutable std::mutex m_lock;
    std::map<std::string, NameEntry> m_names;
    std::vector<DeviceEntry> m_devices;
    CDevNotify m_notify;
};
