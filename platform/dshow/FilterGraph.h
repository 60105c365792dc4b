#pragma once
// The filter graph: named filters, pin connections, and the run state of the whole graph.
#include "platform/dshow/Filter.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IMediaControl {
public:
    virtual ~IMediaControl() = default;
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
};

constexpr long EC_COMPLETE = 0x01;
constexpr long EC_ERRORABORT = 0x03;
constexpr long EC_DEVICE_LOST = 0x1F;

class IMediaEventEx {
public:
    virtual ~IMediaEventEx() = default;
    // Next event within `timeoutMs`; E_ABORT-like E_FAIL when none came.
    virtual HRESULT GetEvent(long* code, long* param1, long* param2, long timeoutMs) = 0;
};

class FilterGraph : public ComObject, public IMediaControl, public IMediaEventEx {
public:
    FilterGraph();
    ~FilterGraph() override;

    HRESULT AddFilter(const std::shared_ptr<Filter>& filter, const std::string& name);
    HRESULT RemoveFilter(const std::shared_ptr<Filter>& filter);
    std::shared_ptr<Filter> FindFilterByName(const std::string& name) const;
    const std::vector<std::shared_ptr<Filter>>& filters() const { return m_filters; }

    // Direct connection: the first type the output pin proposes that the input pin accepts.
    HRESULT Connect(Pin* out, Pin* in);
    HRESULT ConnectDirect(Pin* out, Pin* in, const AM_MEDIA_TYPE* mt);
    HRESULT Disconnect(Pin* pin);
    // Reconnects a connected pin with the given type (the graph must be stopped).
    HRESULT ReconnectEx(Pin* pin, const AM_MEDIA_TYPE* mt);

    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    FILTER_STATE state() const { return m_state; }

    HRESULT GetEvent(long* code, long* param1, long* param2, long timeoutMs) override;
    // Filters report stream events (a lost device, an error) here.
    void notify(long code, long param1, long param2);

private:
    HRESULT changeState(FILTER_STATE target);
    std::vector<std::shared_ptr<Filter>> m_filters;
    FILTER_STATE m_state = State_Stopped;
    std::mutex m_eventMutex;
    std::condition_variable m_eventCond;
    std::deque<long> m_events;
};
