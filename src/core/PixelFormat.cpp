#include "core/PixelFormat.h"

const char* pixelFormatName(int format)
{
    switch (format) {
    case PixelNone: return "None";
    case PixelRGB24: return "RGB24";
    case PixelRGB32: return "RGB32";
    case PixelARGB32: return "ARGB32";
    case PixelBGR32: return "BGR32";
    case PixelYUV12: return "YUV12";
    case PixelUYVY: return "UYVY";
    case PixelHDYC: return "HDYC";
    case PixelYUVS422: return "YUVS422";
    case PixelV210: return "V210";
    case PixelR210: return "R210";
    case PixelH264IPP: return "H264IPP";
    case PixelH264QT: return "H264QT";
    case PixelON2: return "ON2";
    case PixelH264VSOFTS: return "H264VSOFTS";
    default: return "Unknown";
    }
}

int pixelFormatBits(int format)
{
    switch (format) {
    case PixelRGB24: return 24;
    case PixelRGB32: return 32;
    case PixelBGR32: return 32;
    case PixelYUV12: return 12;
    case PixelUYVY:
    case PixelHDYC:
    case PixelYUVS422: return 16;
    case PixelV210: return 20;
    case PixelR210: return 32;
    default: return 0;
    }
}
