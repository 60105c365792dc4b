#include "platform/dshow/Filter.h"

#include <cstring>

Pin::Pin(Filter& owner, PIN_DIRECTION direction, std::string name, const GUID& category)
    : m_owner(owner), m_direction(direction), m_name(std::move(name)), m_category(category)
{
}

HRESULT Pin::QueryDirection(PIN_DIRECTION* direction) const
{
    if (!direction)
        return E_POINTER;
    *direction = m_direction;
    return S_OK;
}

HRESULT Pin::ConnectionMediaType(AM_MEDIA_TYPE* mt) const
{
    if (!mt)
        return E_POINTER;
    if (!m_peer) {
        std::memset(mt, 0, sizeof *mt);
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(mt, &m_type.get());
}

void Pin::enumMediaTypes(std::vector<MediaType>& out) const
{
    out.clear();
    if (m_direction == PINDIR_OUTPUT)
        m_owner.outputTypes(*this, out);
}

HRESULT Pin::checkMediaType(const AM_MEDIA_TYPE& mt) const
{
    return m_direction == PINDIR_INPUT ? m_owner.checkInputType(*this, mt) : S_OK;
}

HRESULT Pin::deliver(MediaSample& sample)
{
    if (!m_peer)
        return S_FALSE;
    return m_peer->m_owner.receive(*m_peer, sample);
}

HRESULT Pin::Get(const GUID& set, std::uint32_t id, void* data, std::uint32_t size, std::uint32_t* returned)
{
    if (set != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY)
        return E_NOTIMPL;
    if (!data || size < sizeof(GUID))
        return E_POINTER;
    std::memcpy(data, &m_category, sizeof(GUID));
    if (returned)
        *returned = sizeof(GUID);
    return S_OK;
}

Filter::Filter(const GUID& classId) : m_classId(classId) {}
Filter::~Filter() = default;

HRESULT Filter::Run()
{
    m_state = State_Running;
    return S_OK;
}
HRESULT Filter::Pause()
{
    m_state = State_Paused;
    return S_OK;
}
HRESULT Filter::Stop()
{
    m_state = State_Stopped;
    return S_OK;
}

void Filter::outputTypes(const Pin&, std::vector<MediaType>&) const {}
HRESULT Filter::checkInputType(const Pin&, const AM_MEDIA_TYPE&) const { return VFW_E_TYPE_NOT_ACCEPTED; }
HRESULT Filter::onConnect(Pin&, const AM_MEDIA_TYPE&) { return S_OK; }
void Filter::onDisconnect(Pin&) {}
HRESULT Filter::receive(Pin&, MediaSample&) { return S_OK; }

Pin& Filter::addPin(PIN_DIRECTION direction, const std::string& name, const GUID& category)
{
    m_pins.push_back(std::make_shared<Pin>(*this, direction, name, category));
    return *m_pins.back();
}

Pin* Filter::firstPin(PIN_DIRECTION direction) const
{
    for (const auto& pin : m_pins)
        if (pin->direction() == direction)
            return pin.get();
    return nullptr;
}

Pin* getPin(const std::shared_ptr<Filter>& filter, PIN_DIRECTION direction, int n)
{
    if (!filter)
        return nullptr;
    for (const auto& pin : filter->pins()) {
        PIN_DIRECTION d;
        if (pin->QueryDirection(&d) == S_OK && d == direction && n-- == 0)
            return pin.get();
    }
    return nullptr;
}
