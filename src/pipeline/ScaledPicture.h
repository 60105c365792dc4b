#pragma once
// The scaled copy that the rescaling stage and the per-profile copies make: a rectangle of a
// picture scaled into a new picture of another size in the same format, keeping its shape with
// black bars where the shapes differ by more than 0.02. Packed RGB is scaled with its rows,
// planar 4:2:0 plane by plane with the bars in YUV black, placed exactly as RGB would be.
class VideoFrame;

enum class ScaledPictureResult {
    Made,
    Unsupported, // a format other than RGB24, RGB32 and YUV12, or planes that do not fit the buffer
    NoMemory,
};

struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// A new picture with the source's header, width x height, from the pipeline's pool; rows of
// width x bytes per pixel (YUV12: luma rows of the width, planes back to back), plus padding
// bytes after the picture. Null when result is not Made.
VideoFrame* makeScaledPicture(const VideoFrame& source, const PictureRect& rect, int width, int height, int padding,
                              ScaledPictureResult& result);
