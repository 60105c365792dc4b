#pragma once
// Osprey cards and their audio devices: the card's video filter with the driver operations the
// configurator needs (input routing, TV standard, pixel aspect, card name, control bits), each
// audio device with its driver test, and the two scans that find them.
#include "capture/cards/CardCommon.h"
#include "platform/dshow/DeviceEnumerator.h"
#include "platform/dshow/Filter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IAMAnalogVideoDecoder;
class IOspreyRouting;
class IOspreyPictureFormat;
class IOspreyDevice;
class IKsObject;
class KsObjectHandle;

class OspreyCaptureDevice {
public:
    // Binds the moniker to its filter and takes the filter's interfaces; a failed bind leaves
    // every one null. `devicePath` names the device on its card.
    OspreyCaptureDevice(const Moniker& moniker, std::string devicePath = {});
    OspreyCaptureDevice(const OspreyCaptureDevice&) = delete;
    OspreyCaptureDevice& operator=(const OspreyCaptureDevice&) = delete;

    std::shared_ptr<Filter> GetFilter() const { return m_filter; }
    bool hasRouting() const { return m_routing != nullptr; }
    const std::string& devicePath() const { return m_devicePath; }

    bool GetInputCount(std::uint32_t& count);
    // Connector type (PhysicalConnectorType) of input `index`.
    bool GetInputType(std::uint32_t index, std::uint32_t& type);
    bool GetCurrentInput(std::uint32_t& index);
    bool RouteInput(std::uint32_t index);
    bool GetVideoStandard(long& standard);
    bool SetVideoStandard(long standard);
    bool GetAspectMode(std::uint32_t& mode);
    bool SetAspectMode(std::uint32_t mode);
    bool ClearControlBits24To25();
    bool ClearControlBit18();
    // The card's name into a buffer of 256 UTF-16 characters (cut to fit, always terminated).
    bool GetDeviceName(char16_t (&buffer)[256]);

private:
    bool clearControlBits(std::uint32_t keepMask);

    std::shared_ptr<Filter> m_filter;
    std::shared_ptr<IAMAnalogVideoDecoder> m_decoder;
    std::shared_ptr<IOspreyRouting> m_routing;
    std::shared_ptr<IOspreyPictureFormat> m_picture;
    std::shared_ptr<IOspreyDevice> m_device;
    std::string m_devicePath;
};

class OspreyAudioDevice {
public:
    explicit OspreyAudioDevice(const Moniker& moniker);
    std::shared_ptr<Filter> GetFilter() const { return m_filter; }
    std::string GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // Lower-case device path ("" when the device has none of its own).
    const std::string& devicePath() const { return m_devicePath; }
    void setDevicePath(const std::string& path) { m_devicePath = path; }
    // True when the driver answers the Osprey audio property set.
    bool HasAvStreamDriver() const;

private:
    std::shared_ptr<Filter> m_filter;
    KsObjectHandle* m_handle = nullptr; // the filter's own; never closed here
    std::string m_name;
    std::string m_devicePath;
};

// The slots of a scan: a count that starts at -1 (no candidate met yet), the names and the
// devices; every query first runs the scan, which does nothing once it has completed.
template <class Scan, class Device, int Slots> class OspreySlots {
public:
    int GetCount()
    {
        static_cast<Scan*>(this)->Enumerate();
        return m_count;
    }
    bool GetName(int index, std::string& name)
    {
        static_cast<Scan*>(this)->Enumerate();
        if (index < 0 || index >= m_count)
            return false;
        name = m_names[std::size_t(index)];
        return true;
    }
    std::shared_ptr<Device> GetDevice(int index)
    {
        static_cast<Scan*>(this)->Enumerate();
        return index >= 0 && index < m_count ? m_devices[std::size_t(index)] : nullptr;
    }

protected:
    // Starts a scan that has not completed: empties the device slots and lists the category.
    // False when the scan has completed or the category cannot be listed or is empty (it is
    // then left for the next query).
    bool beginScan(const GUID& category, std::vector<std::shared_ptr<Moniker>>& monikers)
    {
        if (m_enumerated)
            return false;
        for (auto& d : m_devices)
            d.reset();
        return cards::listDeviceCategory(category, monikers);
    }
    int m_count = -1;
    bool m_enumerated = false;
    std::array<std::string, Slots> m_names;
    std::array<std::shared_ptr<Device>, Slots> m_devices;
};

// The cards: video input devices whose friendly name holds "Osprey" (36 at most).
class OspreyDeviceEnum : public OspreySlots<OspreyDeviceEnum, OspreyCaptureDevice, 36> {
public:
    static constexpr int kMaxCards = 36;

private:
    friend class OspreySlots<OspreyDeviceEnum, OspreyCaptureDevice, 36>;
    void Enumerate();
    void addDevice(const std::string& name, const Moniker& moniker, const std::string& path);
};

// The audio devices: kernel-streaming capture devices whose lower-case name holds "osprey"
// and whose driver answers the Osprey set or whose name holds "audio" (24 at most).
class OspreyAudioDeviceEnum : public OspreySlots<OspreyAudioDeviceEnum, OspreyAudioDevice, 24> {
public:
    static constexpr int kMaxDevices = 24;

private:
    friend class OspreySlots<OspreyAudioDeviceEnum, OspreyAudioDevice, 24>;
    void Enumerate();
    void addDeviceToList(const std::string& name, const std::string& path, bool pathOfItsOwn, const Moniker& moniker);
};
