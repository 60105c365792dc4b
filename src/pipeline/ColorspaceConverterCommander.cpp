#include "pipeline/ColorspaceConverterCommander.h"

#include "pipeline/AnaglyphInPlace.h"

#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "core/tables/RtmpVideoCodec.h"
#include "pipeline/PipelineEnvironment.h"
#include "video/kernels/ColorConvert.h"

ColorspaceConverterCommander::ColorspaceConverterCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, false)
{
    setKind(kKind);
}

void ColorspaceConverterCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("ColorspaceConverterCommander::onStartBroadcast");
    if (settings::QuorvanSettings* root = pipelineSettings()) {
        auto general = root->getCurrentGeneralSettings();
        m_videoCodec = general->getRtmpVideoCodec();
        m_targetWidth = general->getWidgetWidth();
        m_targetHeight = general->getWidgetHeight();
    }
    CommandTarget::OnStartCommandPacket(packet);
}

namespace {

void logDoesNotFit(const VideoFrame& frame)
{
    logf4("ColorspaceConverterCommander:: Picture %dx%d stride %d does not fit its %d bytes", frame.width,
          frame.height, frame.stride, frame.length);
}

} // namespace

VideoFrame* ColorspaceConverterCommander::convertVideoFrameToRgb32(const VideoFrame& frame, int targetWidth,
                                                                   int targetHeight)
{
    const int format = frame.pixelFormat;
    const bool halfCapable = format == PixelUYVY || format == PixelHDYC;
    const bool half = targetWidth > 0 && targetHeight > 0 && halfCapable && frame.width >= 2 * targetWidth &&
                      frame.height >= 2 * targetHeight && frame.width % 2 == 0 && frame.height % 2 == 0;
    const int width = half ? frame.width / 2 : frame.width;
    const int height = half ? frame.height / 2 : frame.height;
    switch (format) {
    case PixelUYVY: case PixelHDYC: case PixelV210: case PixelYUVS422: case PixelBGR32: case PixelARGB32:
    case PixelYUV12:
        break;
    default:
        logf2("ColorspaceConverterCommander:: Cant convert %s(%d) to RGB32", frame.formatName(), format);
        return nullptr;
    }
    // A picture whose rows or buffer are shorter than its size says is refused, not read past.
    const bool packed422 = format == PixelUYVY || format == PixelHDYC || format == PixelYUVS422;
    const int64_t minRow = packed422 ? ((frame.width + 1) / 2) * 4 : 0;
    VideoFrame::I420Planes planes;
    const bool fits = format == PixelYUV12 ? frame.i420Planes(planes)
                                           : frame.length >= int64_t(frame.stride) * frame.height;
    if (frame.width <= 0 || frame.height <= 0 || frame.stride < minRow || !frame.data || !fits) {
        logDoesNotFit(frame);
        return nullptr;
    }
    auto* out = new VideoFrame(&frame, width * height * 4 + 16, pipelineAllocator());
    if (!out->data) {
        delete out;
        reportNoMemory("ColorspaceConverterCommander");
        return nullptr;
    }
    out->width = width;
    out->height = height;
    out->stride = width * 4;
    out->pixelFormat = PixelRGB32;
    const uint8_t* src = frame.data;
    const int pitch = frame.stride;
    switch (format) {
    case PixelUYVY:
        (half ? kernels::convertUyvyToRgb32Half : kernels::convertUyvyToRgb32)(src, frame.width, frame.height, pitch,
                                                                               out->data, 32, out->stride);
        break;
    case PixelHDYC:
        (half ? kernels::convertHdycToRgb32Half : kernels::convertHdycToRgb32)(src, frame.width, frame.height, pitch,
                                                                               out->data, 32, out->stride);
        break;
    case PixelV210:
        kernels::convertV210ToRgb32(src, frame.width, frame.height, pitch, out->data, 32, out->stride);
        break;
    case PixelYUVS422:
        kernels::convertYuy2ToRgb32(src, frame.width, frame.height, pitch, out->data, 32, out->stride);
        break;
    case PixelBGR32:
        kernels::convertBgr32ToRgb32(src, out->data, frame.width, frame.height, pitch, 32);
        break;
    case PixelARGB32:
        kernels::convertArgb32ToRgb32(src, pitch, out->data, out->stride, frame.width, frame.height);
        break;
    case PixelYUV12:
        kernels::convertI420ToRgb32(planes.y, planes.u, planes.v, planes.yPitch, planes.chromaPitch,
                                    planes.chromaPitch, out->data, frame.width, frame.height, out->stride, 32);
        break;
    default:
        break;
    }
    out->bottomUp = frame.bottomUp;
    return out;
}

VideoFrame* ColorspaceConverterCommander::convertPackedToI420(const VideoFrame& frame)
{
    const int format = frame.pixelFormat;
    if (format != PixelYUVS422 && format != PixelUYVY)
        return nullptr;
    const int64_t row = ((int64_t(frame.width) + 1) / 2) * 4;
    if (frame.width <= 0 || frame.height <= 0 || frame.stride < row || !frame.data ||
        frame.length < int64_t(frame.stride) * frame.height) {
        logDoesNotFit(frame);
        return nullptr;
    }
    auto* out = new VideoFrame(&frame, VideoFrame::i420Bytes(frame.width, frame.height), pipelineAllocator());
    if (!out->data) {
        delete out;
        reportNoMemory("ColorspaceConverterCommander");
        return nullptr;
    }
    out->pixelFormat = PixelYUV12;
    out->stride = frame.width;
    VideoFrame::I420Planes planes;
    out->i420Planes(planes);
    (format == PixelYUVS422 ? kernels::convertYuy2ToI420 : kernels::convertUyvyToI420)(
        frame.data, frame.stride, planes.y, planes.yPitch, planes.u, planes.chromaPitch, planes.v, planes.chromaPitch,
        frame.width, frame.height);
    return out;
}

VideoFrame* ColorspaceConverterCommander::asRgb32(VideoFrame* frame)
{
    if (frame->pixelFormat == PixelRGB24 || frame->pixelFormat == PixelRGB32)
        return frame;
    VideoFrame* rgb = convertVideoFrameToRgb32(*frame, 0, 0);
    delete frame;
    return rgb;
}

bool ColorspaceConverterCommander::staysYuv(const VideoFrame& frame) const
{
    // The anaglyph is composed in RGB, encoders that take RGB get it from here on, and a picture
    // stored bottom row first is turned upright by the RGB road.
    if (frame.layout3D != 0 || frame.bottomUp != 0 ||
        static_cast<RtmpVideoCodec>(m_videoCodec) == RtmpVideoCodec::H264FromRgb)
        return false;
    return frame.pixelFormat == PixelYUV12 || frame.pixelFormat == PixelYUVS422 || frame.pixelFormat == PixelUYVY;
}

void ColorspaceConverterCommander::firstPass(VideoFrame* frame)
{
    if (staysYuv(*frame)) {
        VideoFrame::I420Planes planes;
        if (frame->pixelFormat == PixelYUV12 && !frame->i420Planes(planes)) {
            logDoesNotFit(*frame);
            delete frame;
            return;
        }
        if (frame->pixelFormat != PixelYUV12) {
            VideoFrame* planar = convertPackedToI420(*frame);
            delete frame;
            if (!planar)
                return;
            frame = planar;
        }
        sendPacket(frame, FirstPass);
        return;
    }
    if (frame->pixelFormat != PixelRGB24 && frame->pixelFormat != PixelRGB32) {
        VideoFrame* rgb = convertVideoFrameToRgb32(*frame, m_targetWidth, m_targetHeight);
        delete frame;
        if (!rgb)
            return;
        frame = rgb;
    }
    // Stereoscopic pictures leave as one red/cyan anaglyph.
    makeAnaglyphInPlace(*frame);
    sendPacket(frame, FirstPass);
}

void ColorspaceConverterCommander::toI420(VideoFrame* frame)
{
    if (frame->pixelFormat == PixelYUV12) {
        sendPacket(frame, SecondPass);
        return;
    }
    if (frame->pixelFormat != PixelRGB24 && frame->pixelFormat != PixelRGB32) {
        logf2("ColorspaceConverterCommander::ReceivePacket Cant convert %s(%d) to YUV12", frame->formatName(),
              frame->pixelFormat);
        sendPacket(frame, SecondPass);
        return;
    }
    auto* out = new VideoFrame(frame, VideoFrame::i420Bytes(frame->width, frame->height), pipelineAllocator());
    if (!out->data) {
        delete out;
        delete frame;
        reportNoMemory("ColorspaceConverterCommander");
        return;
    }
    out->pixelFormat = PixelYUV12;
    out->stride = frame->width;
    kernels::convertRgbToI420Flip(frame->data, out->data, frame->width, frame->height, frame->bitsPerPixel(),
                                  frame->bottomUp != 0);
    out->bottomUp = 0;
    delete frame;
    sendPacket(out, SecondPass);
}

void ColorspaceConverterCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (dropUnlessStarted(packet, "ColorspaceConverterCommander"))
        return;
    if (packet->type != Packet::Video) {
        sendPacket(packet, inPin);
        return;
    }
    auto* frame = static_cast<VideoFrame*>(packet);
    if (inPin == FirstPass) {
        firstPass(frame);
        return;
    }
    if (inPin != SecondPass || static_cast<RtmpVideoCodec>(m_videoCodec) == RtmpVideoCodec::H264FromRgb) {
        sendPacket(frame, inPin);
        return;
    }
    toI420(frame);
}
