#include "pipeline/ScaledPicture.h"

#include "core/GlobalMemoryAllocator.h"
#include "core/VideoFrame.h"
#include "pipeline/PipelineEnvironment.h"
#include "video/kernels/Scale.h"
#include "video/kernels/ScalePlanar.h"

VideoFrame* makeScaledPicture(const VideoFrame& source, const PictureRect& rect, int width, int height, int padding,
                              ScaledPictureResult& result)
{
    const int format = source.pixelFormat;
    VideoFrame::I420Planes from;
    const bool planar = format == PixelYUV12;
    if ((!planar && format != PixelRGB24 && format != PixelRGB32) || (planar && !source.i420Planes(from)) ||
        width <= 0 || height <= 0) {
        result = ScaledPictureResult::Unsupported;
        return nullptr;
    }
    const int bits = source.bitsPerPixel();
    const int stride = planar ? width : width * bits / 8;
    const int bytes = planar ? VideoFrame::i420Bytes(width, height) : stride * height;
    auto* out = new VideoFrame(&source, bytes + padding, pipelineAllocator());
    if (!out->data) {
        delete out;
        result = ScaledPictureResult::NoMemory;
        return nullptr;
    }
    out->width = width;
    out->height = height;
    out->stride = stride;
    const double aspect = static_cast<double>(width) / height;
    out->setAspectRatio(aspect);
    if (planar) {
        VideoFrame::I420Planes to;
        out->i420Planes(to);
        const kernels::I420Source src{from.y, from.u, from.v, from.yPitch, from.chromaPitch, source.width,
                                      source.height};
        const kernels::I420Destination dst{to.y, to.u, to.v, to.yPitch, to.chromaPitch, width, height};
        kernels::scaleI420KeepingAspect(src, rect.x, rect.y, rect.width, rect.height, dst, aspect, aspect);
    } else {
        kernels::scaleFrameKeepingAspect(source.data, source.width, source.height, source.stride, rect.x, rect.y,
                                         rect.width, rect.height, out->data, width, height, stride, bits, aspect,
                                         aspect, 3, 0, 0, 0);
    }
    result = ScaledPictureResult::Made;
    return out;
}
