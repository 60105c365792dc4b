#pragma once
// "AVI Decompressor": uncompressed formats the pipeline does not take natively (NV12, RGB565,
// RGB555 and the packed YUV layouts) to 24-bit RGB, over libswscale.
#include "platform/dshow/VideoTransformFilter.h"

struct SwsContext;

class AviDecompressor : public VideoTransformFilter {
public:
    AviDecompressor();
    ~AviDecompressor() override;
    HRESULT checkInputType(const Pin& pin, const AM_MEDIA_TYPE& mt) const override;

protected:
    bool prepare(const AM_MEDIA_TYPE& input) override;
    bool transform(const std::uint8_t* data, std::size_t length, std::uint8_t* out, int stride) override;

private:
    SwsContext* m_sws = nullptr;
    int m_format = -1;
    std::size_t m_inputSize = 0;
};
