#pragma once
// Planar scaling: one 8-bit plane, or the three planes of an I420 picture, to a new size. The
// filter follows the size ratio of each plane: a plain copy at the same size, the rounded mean of
// each 2x2 block at exactly half size in both directions, the mean of each source area when both
// directions shrink by more than half, and bilinear otherwise. Bilinear samples are centred when a
// direction shrinks and the end samples meet when it grows; its two passes each round to 8 bits,
// rows first, or columns first when the rows grow. Pitches are bytes from one row to the
// next; an I420 picture's chroma planes are (width + 1) / 2 x (height + 1) / 2. Sizes of zero or
// below, or null planes, draw nothing.
#include <cstdint>

namespace kernels {

enum class PlaneFilter { None, Copy, Box2x2, Bilinear, Box };

// The filter scalePlane takes for these sizes.
PlaneFilter choosePlaneFilter(int srcWidth, int srcHeight, int dstWidth, int dstHeight);

void scalePlane(const uint8_t* src, int srcPitch, int srcWidth, int srcHeight, uint8_t* dst, int dstPitch, int dstWidth,
                int dstHeight);

void scaleI420(const uint8_t* srcY, int srcYPitch, const uint8_t* srcU, int srcUPitch, const uint8_t* srcV,
               int srcVPitch, int srcWidth, int srcHeight, uint8_t* dstY, int dstYPitch, uint8_t* dstU, int dstUPitch,
               uint8_t* dstV, int dstVPitch, int dstWidth, int dstHeight);

// An I420 picture to read, and one to write: three planes, the chroma planes (width + 1) / 2 x
// (height + 1) / 2 samples with one pitch for both.
struct I420Source {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int yPitch = 0, chromaPitch = 0, width = 0, height = 0;
};
struct I420Destination {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int yPitch = 0, chromaPitch = 0, width = 0, height = 0;
};

// The black of the bars: what black RGB becomes in studio-range YUV.
constexpr uint8_t kI420BlackLuma = 16;
constexpr uint8_t kI420BlackChroma = 128;

// A rectangle of src scaled into the whole of dst keeping its shape, placed as the packed
// scaleFrameKeepingAspect places it (keepAspectArea), with the bars in YUV black; the rectangle
// is clipped to the source. The luma rectangle and picture area are exact. Their chroma is the
// chroma samples that the luma touches, so at an odd edge the shared chroma sample belongs to the
// picture. Nothing is drawn when no area results.
void scaleI420KeepingAspect(const I420Source& src, int rectX, int rectY, int rectWidth, int rectHeight,
                            const I420Destination& dst, double aspectNumerator, double aspectDenominator);

}  // namespace kernels
