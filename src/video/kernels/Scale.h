#pragma once
// Scaling kernels: a rectangle of a source picture into a whole destination picture with one of
// four fixed-point filters chosen by the size ratio, and the aspect-keeping scale with black bars.
// bits is 12 (planar I420, chroma pitch half the luma pitch, planes back to back), 24 or 32.
#include <cstdint>

namespace kernels {

enum ScaleFlags : int {
    kScaleNearest = 0,
    kScaleAllowEnlarging = 1,   // bilinear when both directions grow
    kScaleAllowReducing = 2,    // three-tap / four-tap otherwise
};

enum class ScaleFilter { None, Nearest, Bilinear, ThreeTap, FourTap };

// The filter scaleRect takes for these sizes and flags (None when it would draw nothing).
ScaleFilter chooseScaleFilter(int rectWidth, int rectHeight, int dstWidth, int dstHeight, int flags);

void scaleRect(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, int rectX, int rectY, int rectWidth,
               int rectHeight, uint8_t* dst, int dstWidth, int dstHeight, int dstPitch, int bits, int flags);

void scaleRectNearest(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, int rectX, int rectY,
                      int rectWidth, int rectHeight, uint8_t* dst, int dstWidth, int dstHeight, int dstPitch, int bits);

void scaleNearestRgb24(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, int rectX, int rectY,
                       int rectWidth, int rectHeight, uint8_t* dst, int dstWidth, int dstHeight, int dstPitch);
void scaleNearestRgb32(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, int rectX, int rectY,
                       int rectWidth, int rectHeight, uint8_t* dst, int dstWidth, int dstHeight, int dstPitch);

// Where scaleFrameKeepingAspect puts the picture inside a dstWidth x dstHeight destination: the
// whole destination, or a centred band between two bars when the shapes differ by more than 0.02.
// False when nothing would be drawn (an empty size or an unusable aspect).
struct PictureArea {
    int x = 0, y = 0, width = 0, height = 0;
};
bool keepAspectArea(int rectWidth, int rectHeight, int dstWidth, int dstHeight, double aspectNumerator,
                    double aspectDenominator, PictureArea& area);

// Letterbox or pillarbox bars in the bar colour where the shapes differ by more than 0.02; the
// rectangle is scaled into the remaining area. Planar pictures are stretched without bars.
void scaleFrameKeepingAspect(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, int rectX, int rectY,
                             int rectWidth, int rectHeight, uint8_t* dst, int dstWidth, int dstHeight, int dstPitch,
                             int bits, double aspectNumerator, double aspectDenominator, int flags, uint8_t barRed,
                             uint8_t barGreen, uint8_t barBlue);

}  // namespace kernels
