#pragma once
// The end of a stream: accepts any type and drops every sample.
#include "platform/dshow/Filter.h"

class NullRenderer : public Filter {
public:
    NullRenderer();
    HRESULT checkInputType(const Pin& pin, const AM_MEDIA_TYPE& mt) const override;
    HRESULT receive(Pin& pin, MediaSample& sample) override;
    long samplesReceived() const { return m_received; }

private:
    long m_received = 0;
};
