#include "capture/decklink/DeckLinkDevices.h"

#include "capture/CaptureEnvironment.h"
#include "core/Commands.h"

#include <QString>

#include <map>

namespace {

const char kIdPrefix[] = "DeckLinkSDK://";

std::string deviceIdOf(const std::string& model, int n) { return kIdPrefix + model + " [" + std::to_string(n) + "]"; }

// The configuration interface of a usable board (with a reference) and its model name; null
// for a board without one or without a name.
IDeckLinkConfiguration* openBoard(IDeckLink* board, std::string& model, const char* who)
{
    IDeckLinkConfiguration* configuration = nullptr;
    if (FAILED(board->QueryInterface(IID_IDeckLinkConfiguration, reinterpret_cast<void**>(&configuration))) ||
        !configuration) {
        captureLog("%s: query IDeckLinkConfiguration interface failed", who);
        return nullptr;
    }
    model = getDeckLinkModelName(board);
    if (model.empty()) {
        configuration->Release();
        return nullptr;
    }
    return configuration;
}

} // namespace

IDeckLinkIterator* createDeckLinkIterator()
{
    IDeckLinkIterator* iterator = nullptr;
    if (FAILED(CreateDeckLinkIteratorInstance(&iterator)) || !iterator) {
        iterator = nullptr;
        captureLog("A DeckLink iterator could not be created. Maybe DeckLink drivers not installed.");
    }
    captureLog("DeckLink driver version: %s", formatDeckLinkVersion(getDeckLinkApiVersion(iterator)).c_str());
    return iterator;
}

std::int64_t getDeckLinkApiVersion(IDeckLinkIterator* iterator)
{
    if (!iterator)
        return 0;
    IDeckLinkAPIInformation* information = nullptr;
    if (FAILED(iterator->QueryInterface(IID_IDeckLinkAPIInformation, reinterpret_cast<void**>(&information))) ||
        !information) {
        captureLog("failed to query IDeckLinkAPIInformation.");
        return 0;
    }
    std::int64_t version = 0;
    if (information->GetInt(BMDDeckLinkAPIVersion, &version) != S_OK)
        version = 0;
    information->Release();
    return version;
}

std::string formatDeckLinkVersion(std::int64_t version)
{
    const auto low = std::uint32_t(version);
    return std::to_string(low >> 24 & 0xff) + "." + std::to_string(low >> 16 & 0xff) + "." +
           std::to_string(low >> 8 & 0xff);
}

bool getDeckLinkDriverVersion(std::string* installed, std::string* required, IDeckLinkIterator* iterator)
{
    const std::int64_t version = getDeckLinkApiVersion(iterator);
    if (installed)
        *installed = formatDeckLinkVersion(version);
    if (required)
        *required = "9.0";
    return version == 0 || version >= 0x09000000 || (std::uint64_t(version) >> 32) != 0;
}

std::string getDeckLinkModelName(IDeckLink* board)
{
    const wchar_t* name = nullptr;
    if (!board || board->GetModelName(&name) != S_OK || !name)
        return {};
    std::string text = QString::fromWCharArray(name).toStdString();
    freeDeckLinkString(name);
    return text;
}

void AppendBlackMagicDevices(CardDevices& devices, IDeckLinkIterator* iterator)
{
    captureLog("------------------------------");
    captureLog("Enumerating BlackMagic devices:");
    if (!iterator)
        return;
    std::map<std::string, int> perModel;
    int index = 1;
    IDeckLink* board = nullptr;
    while (iterator->Next(&board) == S_OK && board) {
        std::string model;
        if (IDeckLinkConfiguration* configuration = openBoard(board, model, "AppendBlackMagicDevices")) {
            const std::string id = deviceIdOf(model, perModel[model]++);
            auto device = std::make_shared<BlackMagicDevice>(board, configuration, model, id);
            configuration->Release();
            captureLog("[%i] %s", index, device->GetName().c_str());
            devices.push_back(device);
            ++index;
        }
        board->Release();
        board = nullptr;
    }
    captureLog("------------------------------");
}

// ---- the list ----

DeckLinkDeviceList::DeckLinkDeviceList() : m_notifications(*this)
{
    if (IDeckLinkIterator* iterator = createDeckLinkIterator()) {
        CardDevices found;
        AppendBlackMagicDevices(found, iterator);
        iterator->Release();
        std::lock_guard<std::mutex> lock(m_lock);
        m_devices = std::move(found);
    }
    if (FAILED(CreateDeckLinkDiscoveryInstance(&m_discovery)) || !m_discovery) {
        m_discovery = nullptr;
        captureLog("DeckLink device notifications are not available");
        return;
    }
    // Boards present now come back as arrivals; the ones listed already are passed over.
    if (FAILED(m_discovery->InstallDeviceNotifications(&m_notifications))) {
        captureLog("DeckLink device notifications could not be installed");
        m_discovery->Release();
        m_discovery = nullptr;
    }
}

DeckLinkDeviceList::~DeckLinkDeviceList()
{
    if (m_discovery) {
        m_discovery->UninstallDeviceNotifications();
        m_discovery->Release();
    }
    CardDevices devices;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        devices.swap(m_devices);
    }
}

void DeckLinkDeviceList::GetDevices(CardDevices& out) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    out.insert(out.end(), m_devices.begin(), m_devices.end());
}

void DeckLinkDeviceList::arrived(IDeckLink* board)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& device : m_devices)
        if (static_cast<BlackMagicDevice*>(device.get())->board() == board)
            return;
    std::string model;
    IDeckLinkConfiguration* configuration = openBoard(board, model, "DeckLinkDeviceArrived");
    if (!configuration)
        return;
    // The lowest number no present board of the model has, so a board plugged in again gets
    // its id back.
    int n = 0;
    for (bool taken = true; taken; ) {
        taken = false;
        for (const auto& device : m_devices)
            if (device->GetDeviceId() == deviceIdOf(model, n)) {
                taken = true;
                ++n;
                break;
            }
    }
    const std::string id = deviceIdOf(model, n);
    m_devices.push_back(std::make_shared<BlackMagicDevice>(board, configuration, model, id));
    configuration->Release();
    captureLog("BlackMagic device arrived: %s", id.c_str());
    capture_env::post(new DeviceStateEventCmd(id, DeviceState::Arrived));
}

void DeckLinkDeviceList::removed(IDeckLink* board)
{
    std::shared_ptr<CaptureDevBase> gone;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
            if (static_cast<BlackMagicDevice*>(it->get())->board() != board)
                continue;
            gone = *it;
            m_devices.erase(it);
            break;
        }
    }
    if (!gone)
        return;
    const std::string id = gone->GetDeviceId();
    captureLog("BlackMagic device removed: %s", id.c_str());
    capture_env::post(new DeviceStateEventCmd(id, DeviceState::Removed));
}

HRESULT DeckLinkDeviceList::Notifications::QueryInterface(const GUID& iid, void** out)
{
    return queryOneInterface<IDeckLinkDeviceNotificationCallback>(this, IID_IDeckLinkDeviceNotificationCallback, iid, out);
}

HRESULT DeckLinkDeviceList::Notifications::DeckLinkDeviceArrived(IDeckLink* board)
{
    if (board)
        m_list.arrived(board);
    return S_OK;
}

HRESULT DeckLinkDeviceList::Notifications::DeckLinkDeviceRemoved(IDeckLink* board)
{
    if (board)
        m_list.removed(board);
    return S_OK;
}
