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

}  // namespace kernels
