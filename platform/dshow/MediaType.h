#pragma once
// Media-type records and their format blocks, with the byte layouts that saved
// configurations carry.
#include "platform/dshow/Guid.h"
#include "platform/dshow/HResult.h"

#include <cstddef>
#include <cstdint>

using REFERENCE_TIME = std::int64_t; // 100-ns units

// Reference-counted base of every object of the layer that a media type may point at.
class Unknown {
public:
    virtual ~Unknown();
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;
};

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    std::int32_t bFixedSizeSamples;
    std::int32_t bTemporalCompression;
    std::uint32_t lSampleSize;
    GUID formattype;
    Unknown* pUnk;
    std::uint32_t cbFormat;
    std::uint8_t* pbFormat;
};

struct RECT32 {
    std::int32_t left, top, right, bottom;
};

struct BITMAPINFOHEADER {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct VIDEOINFOHEADER {
    RECT32 rcSource;
    RECT32 rcTarget;
    std::uint32_t dwBitRate;
    std::uint32_t dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);
static_assert(sizeof(VIDEOINFOHEADER) == 88);

struct VIDEOINFOHEADER2 {
    RECT32 rcSource;
    RECT32 rcTarget;
    std::uint32_t dwBitRate;
    std::uint32_t dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    std::uint32_t dwInterlaceFlags;
    std::uint32_t dwCopyProtectFlags;
    std::uint32_t dwPictAspectRatioX;
    std::uint32_t dwPictAspectRatioY;
    std::uint32_t dwControlFlags;
    std::uint32_t dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(offsetof(VIDEOINFOHEADER2, dwInterlaceFlags) == 48);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);
static_assert(sizeof(VIDEOINFOHEADER2) == 112);

#pragma pack(push, 1)
struct WAVEFORMATEX {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

struct SIZE32 {
    std::int32_t cx, cy;
};

struct VIDEO_STREAM_CONFIG_CAPS {
    GUID guid;
    std::uint32_t VideoStandard;
    SIZE32 InputSize;
    SIZE32 MinCroppingSize;
    SIZE32 MaxCroppingSize;
    std::int32_t CropGranularityX, CropGranularityY, CropAlignX, CropAlignY;
    SIZE32 MinOutputSize;
    SIZE32 MaxOutputSize;
    std::int32_t OutputGranularityX, OutputGranularityY;
    std::int32_t StretchTapsX, StretchTapsY, ShrinkTapsX, ShrinkTapsY;
    std::int64_t MinFrameInterval;
    std::int64_t MaxFrameInterval;
    std::int32_t MinBitsPerSecond, MaxBitsPerSecond;
};
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, MinFrameInterval) == 104);
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);

struct AUDIO_STREAM_CONFIG_CAPS {
    GUID guid;
    std::uint32_t MinimumChannels, MaximumChannels, ChannelsGranularity;
    std::uint32_t MinimumBitsPerSample, MaximumBitsPerSample, BitsPerSampleGranularity;
    std::uint32_t MinimumSampleFrequency, MaximumSampleFrequency, SampleFrequencyGranularity;
};
static_assert(sizeof(AUDIO_STREAM_CONFIG_CAPS) == 52);

// The task allocator that owns format blocks and returned media types.
void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* block);

// Frees the format block and releases the interface pointer; other fields stay.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Deep copy into `target` (whose previous contents are not freed). E_OUTOFMEMORY when the
// block cannot be allocated (the target then has no block).
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A media type allocated with the task allocator, freed with DeleteMediaType.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
void DeleteMediaType(AM_MEDIA_TYPE* mt);

// The bitmap header of a video format block, by format type and block size; null for other
// format types or a block too short for its type.
const BITMAPINFOHEADER* bitmapHeaderOf(const AM_MEDIA_TYPE& mt);
BITMAPINFOHEADER* bitmapHeaderOf(AM_MEDIA_TYPE& mt);
// AvgTimePerFrame of a video format block (0 when there is none).
REFERENCE_TIME frameTimeOf(const AM_MEDIA_TYPE& mt);
// Size a format block of `formatType` must have at least; 0 for types without a fixed header.
std::uint32_t minimumFormatSize(const GUID& formatType);

// A video media type with a VIDEOINFOHEADER block: subtype, size (height > 0 bottom-up for
// RGB), bits per pixel, frame time.
void makeVideoInfoType(AM_MEDIA_TYPE& mt, const GUID& subtype, int width, int height, int bitCount,
                       REFERENCE_TIME frameTime);
// Image size of one frame of a subtype (0 when the subtype is compressed or unknown).
std::uint32_t imageSizeOf(const GUID& subtype, int width, int height);

// Owns one AM_MEDIA_TYPE: copies deeply, frees on destruction.
class MediaType {
public:
    MediaType();
    explicit MediaType(const AM_MEDIA_TYPE& mt);
    MediaType(const MediaType& other);
    MediaType& operator=(const MediaType& other);
    ~MediaType();
    AM_MEDIA_TYPE& get() { return m_mt; }
    const AM_MEDIA_TYPE& get() const { return m_mt; }
    AM_MEDIA_TYPE* operator->() { return &m_mt; }
    const AM_MEDIA_TYPE* operator->() const { return &m_mt; }

private:
    AM_MEDIA_TYPE m_mt;
};
