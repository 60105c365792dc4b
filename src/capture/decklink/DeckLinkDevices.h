#pragma once
// Finding the DeckLink boards: the driver's iterator and version, the devices made for the
// boards present at start-up, and the list that follows boards arriving and leaving later
// (each change announced as a DeviceStateEventCmd: Arrived or Removed).
#include "capture/decklink/BlackMagicDevice.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The driver's iterator, or null (logged) when no driver is installed; logs the version.
IDeckLinkIterator* createDeckLinkIterator();
// The 'vers' attribute of the API information; 0 when it cannot be read.
std::int64_t getDeckLinkApiVersion(IDeckLinkIterator* iterator);
// Bits 31..24, 23..16 and 15..8 of the low 32 bits as "a.b.c".
std::string formatDeckLinkVersion(std::int64_t version);
// The installed and the required ("9.0") version texts (either pointer may be null); true when
// the version cannot be read or is at least 9.0.0.
bool getDeckLinkDriverVersion(std::string* installed, std::string* required, IDeckLinkIterator* iterator);
// The board's model name; empty when it cannot be read.
std::string getDeckLinkModelName(IDeckLink* board);

using CardDevices = std::vector<std::shared_ptr<CaptureDevBase>>;
// Appends one device per usable board of the iterator ("DeckLinkSDK://" + model + " [n]", n
// counting the boards of one model from 0).
void AppendBlackMagicDevices(CardDevices& devices, IDeckLinkIterator* iterator);

class DeckLinkDeviceList {
public:
    // Builds the list from the iterator, then follows arrivals and removals.
    DeckLinkDeviceList();
    ~DeckLinkDeviceList();
    DeckLinkDeviceList(const DeckLinkDeviceList&) = delete;
    DeckLinkDeviceList& operator=(const DeckLinkDeviceList&) = delete;

    // Appends the present devices in their order.
    void GetDevices(CardDevices& out) const;

private:
    class Notifications : public IDeckLinkDeviceNotificationCallback {
    public:
        explicit Notifications(DeckLinkDeviceList& list) : m_list(list) {}
        HRESULT QueryInterface(const GUID& iid, void** out) override;
        std::uint32_t AddRef() override { return ++m_refs; }
        std::uint32_t Release() override { return --m_refs; }
        HRESULT DeckLinkDeviceArrived(IDeckLink* board) override;
        HRESULT DeckLinkDeviceRemoved(IDeckLink* board) override;

    private:
        DeckLinkDeviceList& m_list;
        std::atomic<std::uint32_t> m_refs{1};
    };

    void arrived(IDeckLink* board);
    void removed(IDeckLink* board);

    mutable std::mutex m_lock;
    CardDevices m_devices;
    Notifications m_notifications;
    IDeckLinkDiscovery* m_discovery = nullptr;
};
