#pragma once
// Base of the decoders over libavcodec that take one coded picture per sample: each picture
// decoded and turned into the output layout (bottom-up 24-bit RGB unless the decoder offers
// more, VideoTransformFilter) of the output size (scaled when `scales`, or else only pictures
// of the output size are passed on). A full-range 4:2:0 or 4:2:2 picture (JPEG's) of the output
// size goes to I420 without the scaler, in one pass into the output.
#include "platform/dshow/VideoTransformFilter.h"

#include <atomic>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class LibavVideoDecoder : public VideoTransformFilter {
public:
    LibavVideoDecoder(const GUID& classId, int codecId, bool scales);
    ~LibavVideoDecoder() override;
    long framesDecoded() const { return m_decoded; }
    long framesUndecodable() const { return m_undecodable; }

protected:
    bool prepare(const AM_MEDIA_TYPE& input) override;
    bool transform(const std::uint8_t* data, std::size_t length, std::uint8_t* out, int stride) override;

private:
    void release();
    // The decoded picture through the scaler into the output layout `target` (a libav pixel
    // format); false when no scaler can be built for it.
    bool scale(int target, std::uint8_t* out, int stride);
    int m_codecId;
    bool m_scales;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
    struct SwsShape {
        int width = 0, height = 0, codedFormat = -1, target = -1;
        bool operator==(const SwsShape&) const = default;
    } m_swsShape; // what m_sws was built for
    std::vector<std::uint8_t> m_padded;
    std::vector<std::uint8_t> m_scratch;
    // Counted on the streaming thread, read on any.
    std::atomic<long> m_decoded{0};
    std::atomic<long> m_undecodable{0};
};

// Scales a decoded picture to `width` x `height` 24-bit BGR, bottom-up into `out` (rows
// `stride` bytes apart), through `scratch`.
// The same into a top-down I420 picture (planes back to back, luma rows `stride` bytes apart,
// chroma rows half as long) or YUY2 picture (rows `stride` bytes apart); `format` is the
// libav pixel format of the layout.
void scaleToTopDown(SwsContext* sws, const AVFrame* frame, std::vector<std::uint8_t>& scratch, int format, int width,
                    int height, std::uint8_t* out, int stride);
void scaleToBottomUp(SwsContext* sws, const AVFrame* frame, std::vector<std::uint8_t>& scratch, int width, int height,
                     std::uint8_t* out, int stride);
