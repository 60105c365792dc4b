#include "core/VideoFrame.h"

#include <cmath>

VideoFrame::VideoFrame(int length, int tag, PacketMemoryAllocator* allocator)
    : Packet(length, tag, "VideoFrame", Packet::Video, allocator)
{
}

VideoFrame::VideoFrame(const VideoFrame* source, int length, PacketMemoryAllocator* allocator)
    : Packet(source, length, allocator)
{
    if (source) {
        copyPictureHeader(*source);
    } else {
        name = "VideoFrame";
        type = Packet::Video;
    }
}

VideoFrame::~VideoFrame() = default;

void VideoFrame::copyPictureHeader(const VideoFrame& source)
{
    static_cast<h264ippFrame&>(*this) = source;
    static_cast<h264QTFrame&>(*this) = source;
    keyFrame = source.keyFrame;
    pixelFormat = source.pixelFormat;
    sourceKind = source.sourceKind;
    layout3D = source.layout3D;
    width = source.width;
    height = source.height;
    stride = source.stride;
    bottomUp = source.bottomUp;
    furtherInt = source.furtherInt;
    sourceId = source.sourceId;
    placeholder = source.placeholder;
    aspect = source.aspect;
}

std::string VideoFrame::formatName() const
{
    return pixelFormatName(pixelFormat);
}

int VideoFrame::bitsPerPixel() const
{
    return pixelFormatBits(pixelFormat);
}

void VideoFrame::setAspectRatio(double ratio)
{
    if (std::fabs(ratio - 4.0 / 3.0) <= 0.01)
        aspect = Aspect4x3;
    else if (std::fabs(ratio - 16.0 / 9.0) <= 0.01)
        aspect = Aspect16x9;
    else
        aspect = AspectOther;
}

bool VideoFrame::isEncodedKeyFrame() const
{
    switch (pixelFormat) {
    case PixelH264IPP: return ippFrameType != ippCodedFrameType;
    case PixelH264VSOFTS: return keyFrame != 0;
    default: return false;
    }
}
