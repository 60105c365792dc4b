#include "capture/cards/OspreyDiscovery.h"

#include "capture/CaptureEnvironment.h"
#include "capture/cards/CardCommon.h"
#include "platform/dshow/CoCreate.h"
#include "platform/dshow/cards/CardInterfaces.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Names go through a 255-byte buffer: longer ones are cut to 254 bytes.
std::string fitName(std::string text)
{
    if (text.size() > 254)
        text.resize(254);
    return text;
}

// One block call of the card's routing interface: the block starts zeroed, `fill` sets what
// the call reads and `take` reads its answer; false without the interface or when the call fails.
template <class Block, class Fill, class Take>
bool askRouting(const std::shared_ptr<IOspreyRouting>& routing, HRESULT (IOspreyRouting::*call)(Block*), Fill fill,
                Take take)
{
    if (!routing)
        return false;
    Block block;
    std::memset(&block, 0, sizeof block);
    fill(block);
    if (FAILED(((*routing).*call)(&block)))
        return false;
    take(block);
    return true;
}

} // namespace


// ---- OspreyCaptureDevice ------------------------------------------------------------------

OspreyCaptureDevice::OspreyCaptureDevice(const Moniker& moniker, std::string devicePath)
    : m_devicePath(std::move(devicePath))
{
    std::shared_ptr<Filter> filter;
    if (FAILED(moniker.BindToObject(filter)) || !filter)
        return;
    m_filter = filter;
    m_decoder = cards::queryCardInterface<IAMAnalogVideoDecoder>(filter, "QueryInterface:IAMAnalogVideoDecoder");
    m_routing = cards::queryCardInterface<IOspreyRouting>(filter, "QueryInterface:IOspreyRouting");
    m_picture = cards::queryCardInterface<IOspreyPictureFormat>(filter, "QueryInterface:IOspreyPictureFormat");
    m_device = cards::queryCardInterface<IOspreyDevice>(filter, "QueryInterface:IOspreyDevice");
}

bool OspreyCaptureDevice::GetInputCount(std::uint32_t& count)
{
    return askRouting(m_routing, &IOspreyRouting::GetCapabilities, [](auto&) {},
                      [&](const OspreyCrossbarCapsBlock& block) { count = block.numberOfInputs; });
}

bool OspreyCaptureDevice::GetInputType(std::uint32_t index, std::uint32_t& type)
{
    return askRouting(
        m_routing, &IOspreyRouting::GetPinInfo,
        [index](OspreyPinInfoBlock& block) {
            block.direction = 1;
            block.index = index;
        },
        [&](const OspreyPinInfoBlock& block) { type = block.pinType; });
}

bool OspreyCaptureDevice::GetCurrentInput(std::uint32_t& index)
{
    return askRouting(m_routing, &IOspreyRouting::GetRoute, [](auto&) {},
                      [&](const OspreyRouteBlock& block) { index = block.inputIndex; });
}

bool OspreyCaptureDevice::RouteInput(std::uint32_t index)
{
    std::uint32_t count = 0;
    if (!GetInputCount(count) || index >= count)
        return false;
    return askRouting(
        m_routing, &IOspreyRouting::SetRoute,
        [index](OspreyRouteBlock& block) {
            block.inputIndex = index;
            block.outputIndex = 0;
        },
        [](const auto&) {});
}

bool OspreyCaptureDevice::GetVideoStandard(long& standard)
{
    return m_decoder && SUCCEEDED(m_decoder->get_TVFormat(&standard));
}

bool OspreyCaptureDevice::SetVideoStandard(long standard)
{
    return m_decoder && SUCCEEDED(m_decoder->put_TVFormat(standard));
}

bool OspreyCaptureDevice::GetAspectMode(std::uint32_t& mode)
{
    if (!m_picture)
        return false;
    OspreyPictureFormatBlock block;
    std::memset(&block, 0, sizeof block);
    if (FAILED(m_picture->GetPictureFormat(&block)))
        return false;
    mode = block.pictureFormat & 3u;
    return true;
}

bool OspreyCaptureDevice::SetAspectMode(std::uint32_t mode)
{
    if (!m_picture)
        return false;
    OspreyPictureFormatBlock block;
    std::memset(&block, 0, sizeof block);
    if (FAILED(m_picture->GetPictureFormat(&block)))
        return false;
    block.pictureFormat = mode | (block.pictureFormat & ~3u);
    return SUCCEEDED(m_picture->SetPictureFormat(&block));
}

bool OspreyCaptureDevice::clearControlBits(std::uint32_t keepMask)
{
    if (!m_device)
        return false;
    OspreyControlBlock block;
    std::memset(&block, 0, sizeof block);
    if (FAILED(m_device->GetControl(&block)))
        return false;
    block.control &= keepMask;
    return SUCCEEDED(m_device->SetControl(&block));
}

bool OspreyCaptureDevice::ClearControlBits24To25() { return clearControlBits(0xFCFFFFFFu); }
bool OspreyCaptureDevice::ClearControlBit18() { return clearControlBits(0xFFFBFFFFu); }

bool OspreyCaptureDevice::GetDeviceName(char16_t (&buffer)[256])
{
    if (!m_device)
        return false;
    OspreyInfoBlock block;
    std::memset(&block, 0, sizeof block);
    if (FAILED(m_device->GetInformation(&block)))
        return false;
    // The driver's text ends within the block; a missing end is cut at the block's end.
    std::size_t n = 0;
    while (n < kOspreyNameChars && block.name[n] != 0)
        ++n;
    n = std::min<std::size_t>(n, 255);
    std::memcpy(buffer, block.name, n * sizeof(char16_t));
    buffer[n] = 0;
    return true;
}

// ---- OspreyAudioDevice --------------------------------------------------------------------

OspreyAudioDevice::OspreyAudioDevice(const Moniker& moniker)
{
    std::shared_ptr<Filter> filter;
    if (FAILED(moniker.BindToObject(filter)) || !filter)
        return;
    m_filter = filter;
    if (auto ks = cards::queryCardInterface<IKsObject>(filter, "QueryInterface:IKsObject"))
        m_handle = ks->KsGetObjectHandle();
}

bool OspreyAudioDevice::HasAvStreamDriver() const
{
    if (!m_handle)
        return false;
    KSPROPERTY property{KSPROPSETID_OspreyAudio, 0, KSPROPERTY_TYPE_GET};
    std::uint32_t value = 0, returned = 0;
    return SUCCEEDED(KsSynchronousDeviceControl(m_handle, IOCTL_KS_PROPERTY, &property, sizeof property, &value,
                                                sizeof value, &returned));
}

// ---- OspreyDeviceEnum ---------------------------------------------------------------------

void OspreyDeviceEnum::Enumerate()
{
    std::vector<std::shared_ptr<Moniker>> monikers;
    if (!beginScan(CLSID_VideoInputDeviceCategory, monikers))
        return;
    for (const auto& moniker : monikers) {
        const PropertyBag* bag = nullptr;
        if (FAILED(moniker->BindToStorage(&bag)))
            continue;
        std::string name;
        if (FAILED(bag->Read("FriendlyName", name)))
            continue;
        name = fitName(name);
        if (name.find("Osprey") == std::string::npos)
            continue;
        std::string path;
        bag->Read("DevicePath", path);
        addDevice(name, *moniker, lowerCase(path));
    }
    m_enumerated = true;
}

void OspreyDeviceEnum::addDevice(const std::string& name, const Moniker& moniker, const std::string& path)
{
    if (m_count == -1)
        m_count = 0;
    if (m_count >= kMaxCards)
        return;
    m_names[std::size_t(m_count)] = name;
    m_devices[std::size_t(m_count)] = std::make_shared<OspreyCaptureDevice>(moniker, path);
    ++m_count;
}


// ---- OspreyAudioDeviceEnum ----------------------------------------------------------------

void OspreyAudioDeviceEnum::Enumerate()
{
    std::vector<std::shared_ptr<Moniker>> monikers;
    if (!beginScan(KSCATEGORY_CAPTURE, monikers))
        return;
    captureLog("OspreyAudioEnum: enumerating Osprey audio devices");
    for (const auto& moniker : monikers) {
        const PropertyBag* bag = nullptr;
        if (FAILED(moniker->BindToStorage(&bag)))
            continue;
        std::string name, path;
        if (FAILED(bag->Read("FriendlyName", name)))
            name.clear();
        name = lowerCase(fitName(name));
        const bool ownPath = SUCCEEDED(bag->Read("DevicePath", path)) && !path.empty();
        path = ownPath ? lowerCase(fitName(path)) : name;
        if (path.empty())
            continue;
        captureLog("OspreyAudioEnum: checking device: %s (%s)", name.c_str(), path.c_str());
        if (name.find("osprey") != std::string::npos)
            addDeviceToList(name, path, ownPath, *moniker);
    }
    m_enumerated = true;
    captureLog("OspreyAudioEnum: finished");
}

void OspreyAudioDeviceEnum::addDeviceToList(const std::string& name, const std::string& path, bool pathOfItsOwn,
                                            const Moniker& moniker)
{
    if (m_count == -1)
        m_count = 0;
    if (m_count >= kMaxDevices)
        return;
    auto device = std::make_shared<OspreyAudioDevice>(moniker);
    device->SetName(name);
    device->setDevicePath(pathOfItsOwn ? path : std::string());
    const std::size_t slot = std::size_t(m_count);
    m_devices[slot] = device;
    m_names[slot] = name;
    if (device->HasAvStreamDriver()) {
        captureLog("addDeviceToList: AVStream compatible driver detected");
        ++m_count;
    } else if (name.find("audio") != std::string::npos) {
        captureLog("addDeviceToList: Old Osprey driver detected");
        ++m_count;
    } else {
        captureLog("addDeviceToList: %s is not valid Osprey audio device", name.c_str());
        m_devices[slot].reset();
        m_names[slot].clear();
    }
}

