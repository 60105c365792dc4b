#pragma once
// Base of the decoders: one input pin, one output pin that offers 24-bit RGB (bottom-up, as
// the video renderers of this layer expect) of the input's size; the output buffer is kept
// between samples.
#include "platform/dshow/Filter.h"

class VideoTransformFilter : public Filter {
public:
    explicit VideoTransformFilter(const GUID& classId);
    void outputTypes(const Pin& pin, std::vector<MediaType>& out) const override;
    HRESULT onConnect(Pin& pin, const AM_MEDIA_TYPE& mt) override;
    HRESULT receive(Pin& pin, MediaSample& sample) override;

protected:
    // Converts one input sample into `out` (width x height RGB24, rows `stride` bytes apart,
    // bottom-up); false drops the sample.
    virtual bool transform(const std::uint8_t* data, std::size_t length, std::uint8_t* out, int stride) = 0;
    virtual bool prepare(const AM_MEDIA_TYPE& input) = 0;
    int m_width = 0;
    int m_height = 0; // always positive
    bool m_inputBottomUp = false;

private:
    MediaSample m_out;
    bool m_typeSent = false;
};
