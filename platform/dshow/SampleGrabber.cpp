#include "platform/dshow/SampleGrabber.h"

#include "platform/dshow/FaultInjection.h"

SampleGrabber::SampleGrabber() : Filter(CLSID_SampleGrabber)
{
    addPin(PINDIR_INPUT, "Input");
    addPin(PINDIR_OUTPUT, "Output");
}

HRESULT SampleGrabber::SetMediaType(const AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    if (const HRESULT fault = dshow::injectedFault("SampleGrabber::SetMediaType"); FAILED(fault))
        return fault;
    m_major = mt->majortype;
    m_subtype = mt->subtype;
    m_format = mt->formattype;
    return S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* mt) const
{
    if (!mt)
        return E_POINTER;
    if (const HRESULT fault = dshow::injectedFault("SampleGrabber::GetConnectedMediaType"); FAILED(fault))
        return fault;
    return firstPin(PINDIR_INPUT)->ConnectionMediaType(mt);
}

HRESULT SampleGrabber::SetBufferSamples(bool)
{
    return dshow::injectedFault("SampleGrabber::SetBufferSamples");
}

HRESULT SampleGrabber::SetOneShot(bool oneShot)
{
    if (const HRESULT fault = dshow::injectedFault("SampleGrabber::SetOneShot"); FAILED(fault))
        return fault;
    m_oneShot = oneShot;
    m_done = false;
    return S_OK;
}

HRESULT SampleGrabber::SetCallback(ISampleGrabberCB* callback, long which)
{
    if (const HRESULT fault = dshow::injectedFault("SampleGrabber::SetCallback"); FAILED(fault))
        return fault;
    if (which != 0 && which != 1)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_callback = callback;
    m_which = which;
    return S_OK;
}

void SampleGrabber::outputTypes(const Pin&, std::vector<MediaType>& out) const
{
    const Pin* in = firstPin(PINDIR_INPUT);
    if (in->isConnected())
        out.emplace_back(in->connectionType());
}

HRESULT SampleGrabber::checkInputType(const Pin&, const AM_MEDIA_TYPE& mt) const
{
    if (m_major != GUID_NULL && m_major != mt.majortype)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (m_subtype != GUID_NULL && m_subtype != mt.subtype)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (m_format != GUID_NULL && m_format != mt.formattype)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT SampleGrabber::receive(Pin&, MediaSample& sample)
{
    if (m_oneShot && m_done)
        return S_FALSE;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        if (m_callback) {
            REFERENCE_TIME start = 0;
            sample.GetTime(&start, nullptr);
            const double seconds = double(start) / 10000000.0;
            if (m_which == 0) {
                m_callback->SampleCB(seconds, &sample);
            } else {
                std::uint8_t* data = nullptr;
                sample.GetPointer(&data);
                m_callback->BufferCB(seconds, data, sample.GetActualDataLength());
            }
        }
    }
    m_done = true;
    return firstPin(PINDIR_OUTPUT)->deliver(sample);
}
