#pragma once
// The system device enumerator: the capture devices of a category as monikers, each with its
// property bag ("FriendlyName", "DevicePath", "Description") and a filter it binds to. The
// devices come from the registry below: the V4L2 cameras that udev lists, the built-in test
// camera, and devices that tests plug in and pull out.
#include "platform/dshow/Filter.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct DeviceEntry {
    GUID category = GUID_NULL;
    std::string friendlyName;
    std::string devicePath; // empty: the bag has no "DevicePath"
    std::string description;
    std::function<std::shared_ptr<Filter>()> create; // null filter: the bind fails
};

class DeviceRegistry {
public:
    static DeviceRegistry& instance();

    // Devices of a category: the V4L2 cameras (when enabled), then the plugged devices in the
    // order they were plugged.
    std::vector<DeviceEntry> list(const GUID& category) const;
    // Plugging and pulling announce the change to the listeners on the calling thread.
    void plug(DeviceEntry entry);
    bool unplug(const std::string& devicePath);
    void unplugAll();
    void setSystemDevicesEnabled(bool on);
    // The built-in test camera is plugged at start, without sound; these put it back after
    // unplugAll, or plug it anew with a stereo tone of its own (its filter's output pin 1).
    void plugTestCamera(bool withSound = false);
    static const char* testCameraPath();

    int addListener(std::function<void()> listener);
    void removeListener(int id);

private:
    DeviceRegistry();
    void announce();
    mutable std::mutex m_mutex;
    std::vector<DeviceEntry> m_plugged;
    bool m_system = true;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextListener = 1;
};

class PropertyBag {
public:
    explicit PropertyBag(const DeviceEntry& entry) : m_entry(entry) {}
    // E_FAIL (value untouched) when the bag has no such property.
    HRESULT Read(const char* name, std::string& value) const;

private:
    const DeviceEntry& m_entry;
};

class Moniker : public ComObject {
public:
    explicit Moniker(DeviceEntry entry) : m_entry(std::move(entry)), m_bag(m_entry) {}
    HRESULT BindToStorage(const PropertyBag** bag) const;
    HRESULT BindToObject(std::shared_ptr<Filter>& filter) const;

private:
    DeviceEntry m_entry;
    PropertyBag m_bag;
};

class SystemDeviceEnum : public ComObject {
public:
    // S_FALSE with an empty list when the category has no device.
    HRESULT CreateClassEnumerator(const GUID& category, std::vector<std::shared_ptr<Moniker>>& out) const;
};
