#pragma once
// Filters and their pins. A filter owns its pins; two pins connect with one media type that
// the output pin proposes and the input pin accepts; samples travel from output to input on
// the thread that delivers them.
#include "platform/dshow/Interfaces.h"
#include "platform/dshow/MediaSample.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Filter;
class FilterGraph;

class Pin : public ComObject, public IKsPropertySet {
public:
    Pin(Filter& owner, PIN_DIRECTION direction, std::string name, const GUID& category = GUID_NULL);
    HRESULT QueryDirection(PIN_DIRECTION* direction) const;
    PIN_DIRECTION direction() const { return m_direction; }
    const std::string& name() const { return m_name; }
    Filter& filter() const { return m_owner; }
    Pin* connectedTo() const { return m_peer; }
    bool isConnected() const { return m_peer != nullptr; }
    // Copy of the connection type (caller frees it with FreeMediaType).
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) const;
    const AM_MEDIA_TYPE& connectionType() const { return m_type.get(); }
    // The types this pin prefers, in order.
    void enumMediaTypes(std::vector<MediaType>& out) const;
    HRESULT checkMediaType(const AM_MEDIA_TYPE& mt) const;
    // Output pins: hands a sample to the connected input pin (S_FALSE when not connected).
    HRESULT deliver(MediaSample& sample);
    HRESULT Get(const GUID& set, std::uint32_t id, void* data, std::uint32_t size, std::uint32_t* returned) override;

private:
    friend class FilterGraph;
    Filter& m_owner;
    PIN_DIRECTION m_direction;
    std::string m_name;
    GUID m_category;
    Pin* m_peer = nullptr;
    MediaType m_type;
};

class Filter : public ComObject {
public:
    explicit Filter(const GUID& classId);
    ~Filter() override;
    const GUID& classId() const { return m_classId; }
    const std::string& name() const { return m_name; }
    FilterGraph* graph() const { return m_graph; }
    FILTER_STATE state() const { return m_state; }
    const std::vector<std::shared_ptr<Pin>>& pins() const { return m_pins; }

    // State changes, called by the graph in stream order (sinks first on run, sources first
    // on stop).
    virtual HRESULT Run();
    virtual HRESULT Pause();
    virtual HRESULT Stop();

    // Negotiation hooks.
    virtual void outputTypes(const Pin& pin, std::vector<MediaType>& out) const;
    virtual HRESULT checkInputType(const Pin& pin, const AM_MEDIA_TYPE& mt) const;
    virtual HRESULT onConnect(Pin& pin, const AM_MEDIA_TYPE& mt);
    virtual void onDisconnect(Pin& pin);
    // A sample arriving on an input pin.
    virtual HRESULT receive(Pin& pin, MediaSample& sample);

protected:
    Pin& addPin(PIN_DIRECTION direction, const std::string& name, const GUID& category = GUID_NULL);
    Pin* firstPin(PIN_DIRECTION direction) const;

private:
    friend class FilterGraph;
    GUID m_classId;
    std::string m_name;
    FilterGraph* m_graph = nullptr;
    FILTER_STATE m_state = State_Stopped;
    std::vector<std::shared_ptr<Pin>> m_pins;
};

// The n-th pin (from 0) of a direction in pin order, or null.
Pin* getPin(const std::shared_ptr<Filter>& filter, PIN_DIRECTION direction, int n);
inline Pin* getInPin(const std::shared_ptr<Filter>& filter, int n) { return getPin(filter, PINDIR_INPUT, n); }
inline Pin* getOutPin(const std::shared_ptr<Filter>& filter, int n) { return getPin(filter, PINDIR_OUTPUT, n); }
