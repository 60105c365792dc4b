#include "platform/dshow/VideoTransformFilter.h"

VideoTransformFilter::VideoTransformFilter(const GUID& classId) : Filter(classId)
{
    addPin(PINDIR_INPUT, "XForm In");
    addPin(PINDIR_OUTPUT, "XForm Out");
}

void VideoTransformFilter::outputTypes(const Pin&, std::vector<MediaType>& out) const
{
    const Pin* in = firstPin(PINDIR_INPUT);
    if (!in->isConnected())
        return;
    for (const GUID& subtype : m_offered) {
        // Packed 4:2:2 pairs its pixels: an odd width has no such layout.
        if (subtype == MEDIASUBTYPE_YUY2 && m_width % 2 != 0)
            continue;
        const int bits = subtype == MEDIASUBTYPE_RGB24 ? 24 : subtype == MEDIASUBTYPE_YUY2 ? 16 : 12;
        MediaType mt;
        makeVideoInfoType(mt.get(), subtype, m_width, m_height, bits, frameTimeOf(in->connectionType()));
        out.push_back(mt);
    }
}

HRESULT VideoTransformFilter::onConnect(Pin& pin, const AM_MEDIA_TYPE& mt)
{
    if (pin.direction() == PINDIR_OUTPUT) {
        bool offered = false;
        for (const GUID& subtype : m_offered)
            offered = offered || subtype == mt.subtype;
        if (!offered)
            return VFW_E_TYPE_NOT_ACCEPTED;
        m_outSubtype = mt.subtype;
        m_typeSent = false;
        return S_OK;
    }
    const BITMAPINFOHEADER* bih = bitmapHeaderOf(mt);
    if (!bih || bih->biWidth <= 0 || bih->biHeight == 0 || bih->biWidth > 16384 || bih->biHeight > 16384 ||
        bih->biHeight < -16384)
        return VFW_E_TYPE_NOT_ACCEPTED;
    m_width = bih->biWidth;
    m_height = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
    m_inputBottomUp = bih->biHeight > 0;
    return prepare(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT VideoTransformFilter::receive(Pin&, MediaSample& sample)
{
    Pin* out = firstPin(PINDIR_OUTPUT);
    if (!out->isConnected() || state() == State_Stopped)
        return S_FALSE;
    std::uint8_t* data = nullptr;
    if (FAILED(sample.GetPointer(&data)) || !data)
        return E_POINTER;
    const int stride = m_outSubtype == MEDIASUBTYPE_RGB24 ? (m_width * 3 + 3) & ~3
                       : m_outSubtype == MEDIASUBTYPE_YUY2 ? m_width * 2
                                                           : m_width;
    const std::size_t size = imageSizeOf(m_outSubtype, m_width, m_height);
    std::uint8_t* dst = m_out.reserve(size);
    if (!transform(data, std::size_t(sample.GetActualDataLength()), dst, stride))
        return S_FALSE;
    m_out.SetActualDataLength(long(size));
    REFERENCE_TIME start = 0, end = 0;
    if (SUCCEEDED(sample.GetTime(&start, &end)))
        m_out.SetTime(start, end);
    if (!m_typeSent) {
        m_out.SetMediaType(&out->connectionType());
        m_typeSent = true;
    } else {
        m_out.SetMediaType(nullptr);
    }
    return out->deliver(m_out);
}
