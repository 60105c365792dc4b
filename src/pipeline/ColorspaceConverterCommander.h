#pragma once
// Both colour-space passes of the processor chain: in 1 -> out 1 turns any captured picture
// into 32-bit RGB (24- and 32-bit RGB pass as they are); in 0 -> out 0 turns RGB pictures into
// planar YUV 4:2:0 for the encoders.
#include "core/CommandTarget.h"

#include <atomic>

class VideoFrame;

class ColorspaceConverterCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::ColorspaceConverter;
    // Each pass goes in and out on the pin of its number.
    enum Pin : int { SecondPass = 0, FirstPass = 1 };
    ColorspaceConverterCommander(CommandTarget* parent, const std::string& name);

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    // A new RGB32 picture from frame (half size for large UYVY/HDYC pictures); null when the
    // format cannot be converted or no memory could be had.
    static VideoFrame* convertVideoFrameToRgb32(const VideoFrame& frame, int targetWidth, int targetHeight);
    // Bytes of a planar 4:2:0 picture, chroma planes rounded up for odd sizes.
    static int i420Size(int width, int height);

private:
    void toI420(VideoFrame* frame);
    int m_videoCodec = 200; // RtmpVideoCodec::Unset
    int m_targetWidth = 0;
    int m_targetHeight = 0;
};
