#include "platform/dshow/CaptureFilter.h"

#include "platform/dshow/DshowLog.h"
#include "platform/dshow/FaultInjection.h"
#include "platform/dshow/FilterGraph.h"

#include <cstring>

CaptureFilter::CaptureFilter(const GUID& classId) : Filter(classId)
{
    addPin(PINDIR_OUTPUT, "Capture", PIN_CATEGORY_CAPTURE);
}

CaptureFilter::~CaptureFilter()
{
    // A subclass stops its own stream in its destructor; this only catches a thread left over.
    if (m_thread.joinable()) {
        m_stop = true;
        m_wake.notify_all();
        m_thread.join();
    }
}

HRESULT CaptureFilter::SetFormat(const AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    if (const HRESULT fault = dshow::injectedFault("StreamConfig::SetFormat"); FAILED(fault))
        return fault;
    if (state() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    const BITMAPINFOHEADER* want = bitmapHeaderOf(*mt);
    if (mt->majortype != MEDIATYPE_Video || !want)
        return VFW_E_INVALIDMEDIATYPE;
    const REFERENCE_TIME interval = frameTimeOf(*mt);
    for (const auto& cap : m_caps) {
        const BITMAPINFOHEADER* have = bitmapHeaderOf(cap.type.get());
        if (cap.type->subtype != mt->subtype || !have || have->biWidth != want->biWidth ||
            std::abs(have->biHeight) != std::abs(want->biHeight))
            continue;
        if (interval != 0 && (interval < cap.minInterval || interval > cap.maxInterval))
            continue;
        MediaType chosen(cap.type.get());
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(chosen->pbFormat);
        vih->AvgTimePerFrame = interval != 0 ? interval : cap.minInterval;
        m_format = chosen;
        return S_OK;
    }
    return VFW_E_INVALIDMEDIATYPE;
}

HRESULT CaptureFilter::GetFormat(AM_MEDIA_TYPE** mt)
{
    if (!mt)
        return E_POINTER;
    if (const HRESULT fault = dshow::injectedFault("StreamConfig::GetFormat"); FAILED(fault))
        return fault;
    const Pin* pin = firstPin(PINDIR_OUTPUT);
    const AM_MEDIA_TYPE* current = pin->isConnected()                  ? &pin->connectionType()
                                   : m_format->majortype != GUID_NULL ? &m_format.get()
                                   : !m_caps.empty()                  ? &m_caps.front().type.get()
                                                                      : nullptr;
    if (!current)
        return E_FAIL;
    *mt = CreateMediaType(current);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CaptureFilter::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size)
        return E_POINTER;
    *count = int(m_caps.size());
    *size = int(sizeof(VIDEO_STREAM_CONFIG_CAPS));
    return S_OK;
}

HRESULT CaptureFilter::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, std::uint8_t* caps)
{
    if (!mt || !caps)
        return E_POINTER;
    if (index < 0 || std::size_t(index) >= m_caps.size())
        return S_FALSE;
    const CaptureFormat& cap = m_caps[std::size_t(index)];
    *mt = CreateMediaType(&cap.type.get());
    if (!*mt)
        return E_OUTOFMEMORY;
    VIDEO_STREAM_CONFIG_CAPS vscc;
    std::memset(&vscc, 0, sizeof vscc);
    vscc.guid = FORMAT_VideoInfo;
    const BITMAPINFOHEADER* bih = bitmapHeaderOf(cap.type.get());
    const SIZE32 size{bih ? bih->biWidth : 0, bih ? std::abs(bih->biHeight) : 0};
    vscc.InputSize = vscc.MinCroppingSize = vscc.MaxCroppingSize = size;
    vscc.MinOutputSize = vscc.MaxOutputSize = size;
    vscc.OutputGranularityX = vscc.OutputGranularityY = 1;
    vscc.MinFrameInterval = cap.minInterval;
    vscc.MaxFrameInterval = cap.maxInterval;
    std::memcpy(caps, &vscc, sizeof vscc);
    return S_OK;
}

HRESULT CaptureFilter::GetNumDropped(long* dropped)
{
    if (!dropped)
        return E_POINTER;
    *dropped = m_dropped;
    return S_OK;
}

HRESULT CaptureFilter::GetNumNotDropped(long* notDropped)
{
    if (!notDropped)
        return E_POINTER;
    *notDropped = m_delivered;
    return S_OK;
}

void CaptureFilter::outputTypes(const Pin&, std::vector<MediaType>& out) const
{
    if (m_format->majortype != GUID_NULL) {
        out.push_back(m_format);
        return;
    }
    for (const auto& cap : m_caps) {
        MediaType mt(cap.type);
        if (mt->pbFormat && frameTimeOf(mt.get()) == 0)
            reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->AvgTimePerFrame = cap.minInterval;
        out.push_back(mt);
    }
}

HRESULT CaptureFilter::Run()
{
    if (state() == State_Running)
        return S_OK;
    Pin* pin = firstPin(PINDIR_OUTPUT);
    if (!pin->isConnected())
        return Filter::Run();
    if (!openStream(pin->connectionType()))
        return E_FAIL;
    m_stop = false;
    m_delivered = 0;
    m_dropped = 0;
    m_sample.SetMediaType(&pin->connectionType());
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_finished = false;
    }
    m_thread = std::thread([this] { streamLoop(); });
    return Filter::Run();
}

HRESULT CaptureFilter::Stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        std::unique_lock<std::mutex> lock(m_wakeMutex);
        m_wake.notify_all();
        if (m_wake.wait_for(lock, std::chrono::seconds(5), [this] { return m_finished; })) {
            lock.unlock();
            m_thread.join();
        } else {
            lock.unlock();
            dshow::logf("CaptureFilter::Stop: streaming thread of \"%s\" did not stop within 5000 ms, detached",
                        name().c_str());
            m_thread.detach();
        }
        closeStream();
    }
    return Filter::Stop();
}

bool CaptureFilter::sleepUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    return !m_wake.wait_until(lock, deadline, [this] { return m_stop.load(); });
}

void CaptureFilter::streamLoop()
{
    Pin* pin = firstPin(PINDIR_OUTPUT);
    bool first = true;
    while (!m_stop) {
        REFERENCE_TIME time = 0;
        const Capture result = captureFrame(m_sample, time);
        if (result == Capture::Lost) {
            if (FilterGraph* g = graph())
                g->notify(EC_DEVICE_LOST, 0, 0);
            break;
        }
        if (result != Capture::Frame)
            continue;
        m_sample.SetTime(time, time + 1);
        if (!first)
            m_sample.SetMediaType(nullptr);
        first = false;
        pin->deliver(m_sample);
        ++m_delivered;
    }
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_finished = true;
    m_wake.notify_all();
}
