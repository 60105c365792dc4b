#pragma once
// Class, interface and media-type identifiers.
#include <cstdint>
#include <cstring>

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }

constexpr std::uint32_t makeFourcc(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

// {xxxxxxxx-0000-0010-8000-00AA00389B71}: the family of subtypes named by a FOURCC.
constexpr GUID fourccGuid(std::uint32_t fourcc)
{
    return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
bool isFourccGuid(const GUID& g);

extern const GUID GUID_NULL;
// Major types.
extern const GUID MEDIATYPE_Video, MEDIATYPE_Audio, MEDIATYPE_Interleaved, MEDIATYPE_Stream;
// Subtypes.
extern const GUID MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_ARGB32, MEDIASUBTYPE_RGB565,
    MEDIASUBTYPE_RGB555, MEDIASUBTYPE_ARGB1555, MEDIASUBTYPE_ARGB4444, MEDIASUBTYPE_A2R10G10B10,
    MEDIASUBTYPE_A2B10G10R10, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_YUYV, MEDIASUBTYPE_UYVY, MEDIASUBTYPE_IYUV,
    MEDIASUBTYPE_I420, MEDIASUBTYPE_NV12, MEDIASUBTYPE_MJPG, MEDIASUBTYPE_v210, MEDIASUBTYPE_v210_alt,
    MEDIASUBTYPE_HDYC, MEDIASUBTYPE_dvsd, MEDIASUBTYPE_PCM, MEDIASUBTYPE_MPEG2_TRANSPORT;
// Format block types.
extern const GUID FORMAT_VideoInfo, FORMAT_VideoInfo2, FORMAT_MPEGVideo, FORMAT_MPEG2Video, FORMAT_WaveFormatEx;
// Device categories, pin categories and search categories.
extern const GUID CLSID_VideoInputDeviceCategory, CLSID_AudioInputDeviceCategory, PIN_CATEGORY_CAPTURE,
    PIN_CATEGORY_PREVIEW, AMPROPSETID_Pin, LOOK_UPSTREAM_ONLY;
// Creatable objects.
extern const GUID CLSID_FilterGraph, CLSID_CaptureGraphBuilder2, CLSID_SampleGrabber, CLSID_NullRenderer,
    CLSID_MjpegDec, CLSID_AVIDec, CLSID_SystemDeviceEnum;
// Interface identifiers asked for by callbacks that answer QueryInterface.
extern const GUID IID_IUnknown, IID_ISampleGrabberCB;
