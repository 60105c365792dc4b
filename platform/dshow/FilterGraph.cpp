#include "platform/dshow/FilterGraph.h"

#include "platform/dshow/FaultInjection.h"

#include <algorithm>
#include <chrono>

FilterGraph::FilterGraph() = default;

FilterGraph::~FilterGraph()
{
    Stop();
    for (auto& filter : m_filters) {
        for (auto& pin : filter->pins())
            if (pin->m_peer)
                Disconnect(pin.get());
        filter->m_graph = nullptr;
    }
}

HRESULT FilterGraph::AddFilter(const std::shared_ptr<Filter>& filter, const std::string& name)
{
    if (!filter)
        return E_POINTER;
    if (const HRESULT fault = dshow::injectedFault(("FilterGraph::AddFilter:" + name).c_str()); FAILED(fault))
        return fault;
    if (filter->m_graph)
        return VFW_E_WRONG_STATE;
    if (FindFilterByName(name))
        return VFW_E_DUPLICATE_NAME;
    filter->m_name = name;
    filter->m_graph = this;
    m_filters.push_back(filter);
    return S_OK;
}

HRESULT FilterGraph::RemoveFilter(const std::shared_ptr<Filter>& filter)
{
    auto it = std::find(m_filters.begin(), m_filters.end(), filter);
    if (it == m_filters.end())
        return VFW_E_NOT_FOUND;
    filter->Stop();
    for (auto& pin : filter->pins())
        if (pin->m_peer)
            Disconnect(pin.get());
    filter->m_graph = nullptr;
    m_filters.erase(it);
    return S_OK;
}

std::shared_ptr<Filter> FilterGraph::FindFilterByName(const std::string& name) const
{
    for (const auto& f : m_filters)
        if (f->name() == name)
            return f;
    return nullptr;
}

HRESULT FilterGraph::ConnectDirect(Pin* out, Pin* in, const AM_MEDIA_TYPE* mt)
{
    if (!out || !in || !mt)
        return E_POINTER;
    if (out->direction() != PINDIR_OUTPUT || in->direction() != PINDIR_INPUT)
        return E_INVALIDARG;
    if (out->m_peer || in->m_peer)
        return VFW_E_ALREADY_CONNECTED;
    if (m_state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (in->checkMediaType(*mt) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    out->m_type = MediaType(*mt);
    in->m_type = MediaType(*mt);
    HRESULT hr = out->filter().onConnect(*out, *mt);
    if (SUCCEEDED(hr))
        hr = in->filter().onConnect(*in, *mt);
    if (FAILED(hr)) {
        out->m_type = MediaType();
        in->m_type = MediaType();
        return hr;
    }
    out->m_peer = in;
    in->m_peer = out;
    return S_OK;
}

HRESULT FilterGraph::Connect(Pin* out, Pin* in)
{
    if (!out || !in)
        return E_POINTER;
    if (const HRESULT fault = dshow::injectedFault("FilterGraph::Connect"); FAILED(fault))
        return fault;
    if (&out->filter() == &in->filter() || !out->filter().graph() || !in->filter().graph())
        return VFW_E_NOT_FOUND;
    std::vector<MediaType> types;
    out->enumMediaTypes(types);
    if (types.empty())
        return VFW_E_NO_ACCEPTABLE_TYPES;
    for (const auto& type : types)
        if (ConnectDirect(out, in, &type.get()) == S_OK)
            return S_OK;
    return VFW_E_CANNOT_CONNECT;
}

HRESULT FilterGraph::Disconnect(Pin* pin)
{
    if (!pin)
        return E_POINTER;
    Pin* peer = pin->m_peer;
    if (!peer)
        return S_FALSE;
    pin->m_peer = nullptr;
    peer->m_peer = nullptr;
    pin->filter().onDisconnect(*pin);
    peer->filter().onDisconnect(*peer);
    pin->m_type = MediaType();
    peer->m_type = MediaType();
    return S_OK;
}

HRESULT FilterGraph::ReconnectEx(Pin* pin, const AM_MEDIA_TYPE* mt)
{
    if (!pin || !pin->m_peer)
        return VFW_E_NOT_CONNECTED;
    if (m_state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    Pin* out = pin->direction() == PINDIR_OUTPUT ? pin : pin->m_peer;
    Pin* in = pin->direction() == PINDIR_INPUT ? pin : pin->m_peer;
    MediaType old(out->m_type);
    Disconnect(out);
    const HRESULT hr = mt ? ConnectDirect(out, in, mt) : Connect(out, in);
    if (FAILED(hr))
        ConnectDirect(out, in, &old.get());
    return hr;
}

HRESULT FilterGraph::changeState(FILTER_STATE target)
{
    // Sources are the filters without input pins: they start last and stop first, so no
    // sample reaches a filter that is not running.
    std::vector<std::shared_ptr<Filter>> sources, others;
    for (auto& f : m_filters)
        (getInPin(f, 0) ? others : sources).push_back(f);
    HRESULT result = S_OK;
    auto apply = [&](std::vector<std::shared_ptr<Filter>>& list) {
        for (auto& f : list) {
            HRESULT hr = target == State_Running ? f->Run() : target == State_Paused ? f->Pause() : f->Stop();
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
    };
    if (target == State_Stopped) {
        apply(sources);
        apply(others);
    } else {
        apply(others);
        apply(sources);
    }
    if (SUCCEEDED(result))
        m_state = target;
    return result;
}

HRESULT FilterGraph::Run()
{
    if (const HRESULT fault = dshow::injectedFault("MediaControl::Run"); FAILED(fault))
        return fault;
    if (m_state == State_Running)
        return S_OK;
    const HRESULT hr = changeState(State_Running);
    if (FAILED(hr))
        changeState(State_Stopped);
    return hr;
}

HRESULT FilterGraph::Pause() { return changeState(State_Paused); }

HRESULT FilterGraph::Stop()
{
    if (m_state == State_Stopped)
        return S_OK;
    changeState(State_Stopped);
    m_state = State_Stopped;
    return S_OK;
}

HRESULT FilterGraph::GetEvent(long* code, long* param1, long* param2, long timeoutMs)
{
    if (!code)
        return E_POINTER;
    std::unique_lock<std::mutex> lock(m_eventMutex);
    if (!m_eventCond.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                              [this] { return !m_events.empty(); }))
        return E_FAIL;
    *code = m_events.front();
    m_events.pop_front();
    if (param1)
        *param1 = 0;
    if (param2)
        *param2 = 0;
    return S_OK;
}

void FilterGraph::notify(long code, long, long)
{
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        if (m_events.size() < 64)
            m_events.push_back(code);
    }
    m_eventCond.notify_all();
}
