#pragma once
// Both colour-space passes of the processor chain. In 1 -> out 1 brings every captured picture
// into a form the chain works on: planar 4:2:0 passes as it is and packed 4:2:2 (YUY2, UYVY)
// becomes planar 4:2:0 without colour arithmetic; RGB passes as it is; every other format, a
// stereoscopic picture (made an anaglyph) and every picture of a level whose encoders take RGB
// become 32-bit RGB. A later stage that works on RGB converts a 4:2:0 picture once (asRgb32).
// In 0 -> out 0 turns RGB pictures into planar YUV 4:2:0 for the encoders; 4:2:0 passes.
#include "core/CommandTarget.h"

#include <atomic>

class VideoFrame;

class ColorspaceConverterCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::ColorspaceConverter;
    // Each pass goes in and out on the pin of its number.
    enum Pin : int { SecondPass = 0, FirstPass = 1 };
    ColorspaceConverterCommander(CommandTarget* parent, const std::string& name);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    // A new RGB32 picture from frame (half size for large UYVY/HDYC pictures); null when the
    // format cannot be converted or no memory could be had.
    static VideoFrame* convertVideoFrameToRgb32(const VideoFrame& frame, int targetWidth, int targetHeight);
    // A new planar 4:2:0 picture (rows of the width) from a YUY2 or UYVY picture; null when the
    // format is another, the picture does not fit its buffer or no memory could be had.
    static VideoFrame* convertPackedToI420(const VideoFrame& frame);
    // The picture as 32-bit RGB for a stage that works on RGB: an RGB picture comes back as it
    // is, any other is replaced by its RGB32 conversion (and freed); null when it cannot be
    // converted (the picture is freed, the cause logged).
    static VideoFrame* asRgb32(VideoFrame* frame);

private:
    // The first pass keeps this picture in its YUV form.
    bool staysYuv(const VideoFrame& frame) const;
    void firstPass(VideoFrame* frame);
    void toI420(VideoFrame* frame);
    int m_videoCodec = 200; // RtmpVideoCodec::Unset
    int m_targetWidth = 0;
    int m_targetHeight = 0;
};
