#pragma once
// "MJPG Decompressor": Motion-JPEG frames to 24-bit RGB, over libavcodec and libswscale.
#include "platform/dshow/VideoTransformFilter.h"

#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class MjpegDecoder : public VideoTransformFilter {
public:
    MjpegDecoder();
    ~MjpegDecoder() override;
    HRESULT checkInputType(const Pin& pin, const AM_MEDIA_TYPE& mt) const override;
    long framesDecoded() const { return m_decoded; }

protected:
    bool prepare(const AM_MEDIA_TYPE& input) override;
    bool transform(const std::uint8_t* data, std::size_t length, std::uint8_t* out, int stride) override;

private:
    void release();
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
    std::vector<std::uint8_t> m_padded;
    long m_decoded = 0;
};
