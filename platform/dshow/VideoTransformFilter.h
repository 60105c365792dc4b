#pragma once
// Base of the decoders: one input pin, one output pin that offers pictures of the input's size
// in the layouts the decoder lists, most wanted first (by default 24-bit RGB alone, bottom-up
// as the video renderers of this layer expect; I420 and YUY2 are top-down). The connection
// takes the first layout the downstream pin accepts. The output buffer is kept between samples.
#include "platform/dshow/Filter.h"

class VideoTransformFilter : public Filter {
public:
    explicit VideoTransformFilter(const GUID& classId);
    void outputTypes(const Pin& pin, std::vector<MediaType>& out) const override;
    HRESULT onConnect(Pin& pin, const AM_MEDIA_TYPE& mt) override;
    HRESULT receive(Pin& pin, MediaSample& sample) override;

protected:
    // The output layouts, most wanted first; each is one of RGB24, I420 and YUY2.
    void setOutputSubtypes(std::vector<GUID> subtypes) { m_offered = std::move(subtypes); }
    // The layout the output pin is connected with (RGB24 before it is).
    const GUID& outputSubtype() const { return m_outSubtype; }
    // Converts one input sample into `out` (width x height in the output layout: RGB24 rows
    // `stride` bytes apart bottom-up; I420 planes back to back with luma rows `stride` bytes
    // apart; YUY2 rows `stride` bytes apart); false drops the sample.
    virtual bool transform(const std::uint8_t* data, std::size_t length, std::uint8_t* out, int stride) = 0;
    virtual bool prepare(const AM_MEDIA_TYPE& input) = 0;
    int m_width = 0;
    int m_height = 0; // always positive
    bool m_inputBottomUp = false;

private:
    std::vector<GUID> m_offered{MEDIASUBTYPE_RGB24};
    GUID m_outSubtype = MEDIASUBTYPE_RGB24;
    MediaSample m_out;
    bool m_typeSent = false;
};
