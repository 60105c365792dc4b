#pragma once
// Drawing into pictures: filled and blended rectangles, lines, text with the built-in font, and
// clipped image copies. Rectangles are clipped to the picture; nothing is drawn outside it.
#include <cstdint>
#include <vector>

namespace kernels {

void fillRect32(uint8_t* picture, int width, int height, int pitch, int x, int y, int w, int h, uint8_t red,
                uint8_t green, uint8_t blue, uint8_t alpha);
void fillRect24(uint8_t* picture, int width, int height, int pitch, int x, int y, int w, int h, uint8_t red,
                uint8_t green, uint8_t blue);

// Packed 32-bit picture; colour 0x00RRGGBB. The far end point is not drawn.
void drawLine32(uint8_t* picture, int width, int height, int x0, int y0, int x1, int y1, uint32_t colour);

// Packed picture of 3 or 4 bytes a pixel; colours 0xAARRGGBB blended by their alpha. A negative
// length draws up to the terminating zero. Without topDown the text stands upright in a bottom-up
// picture. Returns the number of characters drawn.
int drawText32(uint8_t* picture, int width, int height, int bytesPerPixel, const char* text, int length, int x, int y,
               uint32_t ink, uint32_t background, bool topDown);

// extraBytes: 0 for 24-bit pixels, 1 for 32-bit (the fourth byte is left).
void blendRectColor(uint8_t* picture, int width, int height, int pitch, int extraBytes, int x, int y, int w, int h,
                    uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

// Alpha-blends a 32-bit image (fourth byte = alpha) into a 32-bit picture at (x, y).
void copyClippedRect32(uint8_t* picture, int width, int height, int pitch, const uint8_t* image, int imageWidth,
                       int imageHeight, int imagePitch, int x, int y);
// Copies a 32-bit image into a 32-bit picture at (x, y).
void copyRect32(uint8_t* picture, int width, int height, int pitch, const uint8_t* image, int imageWidth,
                int imageHeight, int imagePitch, int x, int y);

// The picture that stands in for a lost source: "Lost Signal" in white with a black shadow,
// centred on black; 24-bit pixels, top row first, rows of width × 3 bytes.
std::vector<uint8_t> lostSignalPicture(int width, int height);

}  // namespace kernels
