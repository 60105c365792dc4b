#pragma once
// The sample grabber: passes samples through unchanged and shows each one to a callback first.
// Its input accepts the types that match the partial type set with SetMediaType.
#include "platform/dshow/Filter.h"

// A grabber's callback that its user owns (no reference counting) and that takes whole samples:
// SampleCB is what it gives.
class SampleCallback : public ISampleGrabberCB {
public:
    HRESULT QueryInterface(const GUID&, void**) override { return E_NOINTERFACE; }
    unsigned long AddRef() override { return 2; }
    unsigned long Release() override { return 1; }
    HRESULT BufferCB(double, std::uint8_t*, long) override { return E_NOTIMPL; }
};

class SampleGrabber : public Filter {
public:
    SampleGrabber();
    // Major type, subtype and format type to accept; GUID_NULL fields accept anything.
    HRESULT SetMediaType(const AM_MEDIA_TYPE* mt);
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* mt) const;
    HRESULT SetBufferSamples(bool buffer);
    HRESULT SetOneShot(bool oneShot);
    // which 0 calls SampleCB, 1 BufferCB.
    HRESULT SetCallback(ISampleGrabberCB* callback, long which);

    void outputTypes(const Pin& pin, std::vector<MediaType>& out) const override;
    HRESULT checkInputType(const Pin& pin, const AM_MEDIA_TYPE& mt) const override;
    HRESULT receive(Pin& pin, MediaSample& sample) override;

private:
    GUID m_major = GUID_NULL, m_subtype = GUID_NULL, m_format = GUID_NULL;
    bool m_oneShot = false;
    bool m_done = false;
    std::mutex m_callbackMutex;
    ISampleGrabberCB* m_callback = nullptr;
    long m_which = 0;
};
