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

int VideoFrame::i420Bytes(int width, int height)
{
    return width * height + 2 * (((width + 1) / 2) * ((height + 1) / 2));
}

bool VideoFrame::i420Planes(I420Planes& planes) const
{
    planes = I420Planes{};
    if (pixelFormat != PixelYUV12 || !data || width <= 0 || height <= 0 || stride < width)
        return false;
    const int64_t lumaBytes = int64_t(stride) * height;
    const int64_t chromaPitch = (int64_t(stride) + 1) / 2;
    const int64_t chromaBytes = chromaPitch * ((height + 1) / 2);
    if (length < lumaBytes + 2 * chromaBytes)
        return false;
    planes.y = data;
    planes.u = data + lumaBytes;
    planes.v = planes.u + chromaBytes;
    planes.yPitch = stride;
    planes.chromaPitch = int(chromaPitch);
    return true;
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
