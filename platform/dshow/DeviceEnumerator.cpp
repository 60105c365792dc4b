#include "platform/dshow/DeviceEnumerator.h"

#include "platform/dshow/FaultInjection.h"
#include "platform/dshow/TestPatternFilter.h"
#include "platform/dshow/V4l2CaptureFilter.h"

#include <libudev.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

namespace {
DeviceEntry cameraEntry(const std::string& name, const std::string& path, const std::string& node)
{
    DeviceEntry entry;
    entry.category = CLSID_VideoInputDeviceCategory;
    entry.friendlyName = name;
    entry.devicePath = path;
    for (char& c : entry.devicePath)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    entry.description = "V4L2 camera " + node;
    entry.create = [node]() -> std::shared_ptr<Filter> {
        auto f = std::make_shared<V4l2CaptureFilter>(node);
        return f->ok() ? f : nullptr;
    };
    return entry;
}

// The nodes "video<N>" of a folder in the order of their numbers, each named by its driver's
// card name; nodes that are no capture device are left out, as udev leaves them out. A
// camera's path names its bus and its place among that bus's capture nodes, not the node: a
// camera pulled out and plugged back in may come back under another number.
void listV4l2Folder(const std::string& folder, std::vector<DeviceEntry>& out)
{
    std::vector<std::pair<long, std::string>> nodes;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir)) {
            char* end = nullptr;
            if (std::strncmp(e->d_name, "video", 5) != 0)
                continue;
            const long n = std::strtol(e->d_name + 5, &end, 10);
            if (end != e->d_name + 5 && *end == 0)
                nodes.emplace_back(n, folder + "/" + e->d_name);
        }
        closedir(dir);
    }
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::string> buses;
    for (const auto& [n, node] : nodes) {
        std::string card, bus;
        if (!V4l2CaptureFilter::describe(node, card, bus))
            continue;
        const long index = std::count(buses.begin(), buses.end(), bus);
        buses.push_back(bus);
        out.push_back(cameraEntry(card, "\\\\?\\v4l2#" + bus + "#index" + std::to_string(index), node));
    }
}

void listV4l2Cameras(std::vector<DeviceEntry>& out)
{
    if (const char* folder = V4l2CaptureFilter::deviceFolder()) {
        listV4l2Folder(folder, out);
        return;
    }
    udev* u = udev_new();
    if (!u)
        return;
    udev_enumerate* e = udev_enumerate_new(u);
    if (e) {
        udev_enumerate_add_match_subsystem(e, "video4linux");
        udev_enumerate_scan_devices(e);
        for (udev_list_entry* it = udev_enumerate_get_list_entry(e); it; it = udev_list_entry_get_next(it)) {
            udev_device* d = udev_device_new_from_syspath(u, udev_list_entry_get_name(it));
            if (!d)
                continue;
            const char* node = udev_device_get_devnode(d);
            const char* caps = udev_device_get_property_value(d, "ID_V4L_CAPABILITIES");
            if (node && std::strncmp(udev_device_get_sysname(d), "video", 5) == 0 &&
                (!caps || std::strstr(caps, ":capture:"))) {
                const char* product = udev_device_get_property_value(d, "ID_V4L_PRODUCT");
                const char* vendorId = udev_device_get_property_value(d, "ID_VENDOR_ID");
                const char* modelId = udev_device_get_property_value(d, "ID_MODEL_ID");
                const char* where = udev_device_get_property_value(d, "ID_PATH");
                const char* index = udev_device_get_sysattr_value(d, "index");
                // The path carries the USB ids the way the known-camera table expects them, then
                // the port and the node's index on its device (as /dev/v4l/by-path names it), so
                // that it stays the same when the camera comes back under another node number.
                const std::string place =
                    where ? std::string(where) + "#index" + (index ? index : "0") : std::string(node);
                const std::string path =
                    std::string("\\\\?\\") + (vendorId ? "usb#vid_" : "v4l2#") +
                    (vendorId ? std::string(vendorId) + "&pid_" + (modelId ? modelId : "0000") : "") + "#" + place;
                out.push_back(cameraEntry(product ? product : udev_device_get_sysname(d), path, node));
            }
            udev_device_unref(d);
        }
        udev_enumerate_unref(e);
    }
    udev_unref(u);
}
} // namespace

DeviceRegistry& DeviceRegistry::instance()
{
    static DeviceRegistry registry;
    return registry;
}

const char* DeviceRegistry::testCameraPath() { return "\\\\?\\strevix#testpattern#0"; }

DeviceRegistry::DeviceRegistry() { plugTestCamera(); }

void DeviceRegistry::plugTestCamera(bool withSound)
{
    DeviceEntry entry;
    entry.category = CLSID_VideoInputDeviceCategory;
    entry.friendlyName = "Strevix Test Camera";
    entry.devicePath = testCameraPath();
    entry.description = "Built-in test pattern";
    entry.create = [withSound] {
        auto camera = std::make_shared<TestPatternFilter>();
        if (withSound)
            camera->addSound({2, 48000});
        return camera;
    };
    plug(std::move(entry));
}

std::vector<DeviceEntry> DeviceRegistry::list(const GUID& category) const
{
    std::vector<DeviceEntry> out;
    bool system;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        system = m_system;
    }
    if (system && category == CLSID_VideoInputDeviceCategory)
        listV4l2Cameras(out);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& e : m_plugged)
        if (e.category == category)
            out.push_back(e);
    return out;
}

void DeviceRegistry::plug(DeviceEntry entry)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!entry.devicePath.empty())
            for (auto& e : m_plugged)
                if (e.devicePath == entry.devicePath && e.category == entry.category) {
                    e = std::move(entry);
                    goto done;
                }
        m_plugged.push_back(std::move(entry));
    }
done:
    announce();
}

bool DeviceRegistry::unplug(const std::string& devicePath)
{
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_plugged.begin(); it != m_plugged.end();)
            if (it->devicePath == devicePath || (it->devicePath.empty() && it->friendlyName == devicePath)) {
                it = m_plugged.erase(it);
                removed = true;
            } else {
                ++it;
            }
    }
    if (removed)
        announce();
    return removed;
}

void DeviceRegistry::unplugAll()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_plugged.clear();
    }
    announce();
}

void DeviceRegistry::setSystemDevicesEnabled(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_system = on;
}

int DeviceRegistry::addListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners[m_nextListener] = std::move(listener);
    return m_nextListener++;
}

void DeviceRegistry::removeListener(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.erase(id);
}

void DeviceRegistry::announce()
{
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [id, l] : m_listeners)
            listeners.push_back(l);
    }
    for (auto& l : listeners)
        l();
}

HRESULT PropertyBag::Read(const char* name, std::string& value) const
{
    if (!name)
        return E_POINTER;
    if (std::strcmp(name, "FriendlyName") == 0) {
        value = m_entry.friendlyName;
        return S_OK;
    }
    if (std::strcmp(name, "DevicePath") == 0 && !m_entry.devicePath.empty()) {
        value = m_entry.devicePath;
        return S_OK;
    }
    if (std::strcmp(name, "Description") == 0 && !m_entry.description.empty()) {
        value = m_entry.description;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT Moniker::BindToStorage(const PropertyBag** bag) const
{
    if (!bag)
        return E_POINTER;
    if (const HRESULT fault = dshow::injectedFault("Moniker::BindToStorage"); FAILED(fault))
        return fault;
    *bag = &m_bag;
    return S_OK;
}

HRESULT Moniker::BindToObject(std::shared_ptr<Filter>& filter) const
{
    if (const HRESULT fault = dshow::injectedFault("Moniker::BindToObject"); FAILED(fault))
        return fault;
    filter = m_entry.create ? m_entry.create() : nullptr;
    return filter ? S_OK : E_FAIL;
}

HRESULT SystemDeviceEnum::CreateClassEnumerator(const GUID& category, std::vector<std::shared_ptr<Moniker>>& out) const
{
    out.clear();
    if (const HRESULT fault = dshow::injectedFault("SystemDeviceEnum::CreateClassEnumerator"); FAILED(fault))
        return fault;
    for (auto& entry : DeviceRegistry::instance().list(category))
        out.push_back(std::make_shared<Moniker>(std::move(entry)));
    return out.empty() ? S_FALSE : S_OK;
}
