#pragma once

// Pixel formats of video frames (raw layouts and the encoded forms).
enum PixelFormat : int {
    PixelNone = 0,
    PixelRGB24 = 1,
    PixelRGB32 = 2,
    PixelARGB32 = 3,
    PixelBGR32 = 4,
    PixelYUV12 = 5, // planar 4:2:0 (I420)
    PixelUYVY = 6,
    PixelHDYC = 8,
    PixelYUVS422 = 9,
    PixelV210 = 10,
    PixelR210 = 11,   // 10-bit RGB of the capture cards
    PixelH264IPP = 12,
    PixelH264QT = 13, // H.264 from a capture card's own encoder
    PixelON2 = 14,    // encoded VP6
    PixelH264VSOFTS = 15, // H.264 with 4-byte big-endian NAL lengths
};

// The luma weights a colour correction works in (ColorCorrectionSettingsCmd).
enum class LumaStandard : int {
    Bt601 = 0,
    Bt709 = 1,
};

// Name of a pixel format as logs show it; "Unknown" for values without one.
const char* pixelFormatName(int format);
// Bits per pixel of the raw formats; 0 for formats without a fixed raw bit depth.
int pixelFormatBits(int format);
