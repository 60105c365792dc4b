#include "platform/dshow/MediaType.h"

#include "platform/dshow/FaultInjection.h"

#include <cstdlib>
#include <cstring>

Unknown::~Unknown() = default;

void* CoTaskMemAlloc(std::size_t size)
{
    if (FAILED(dshow::injectedFault("CoTaskMemAlloc")))
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(void* block) { std::free(block); }

void FreeMediaType(AM_MEDIA_TYPE& mt)
{
    if (mt.pbFormat) {
        CoTaskMemFree(mt.pbFormat);
        mt.pbFormat = nullptr;
    }
    mt.cbFormat = 0;
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source)
{
    *target = *source;
    if (target->pUnk)
        target->pUnk->AddRef();
    target->pbFormat = nullptr;
    target->cbFormat = 0;
    if (source->cbFormat != 0 && source->pbFormat) {
        target->pbFormat = static_cast<std::uint8_t*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat)
            return E_OUTOFMEMORY;
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
        target->cbFormat = source->cbFormat;
    }
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source)
{
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!mt)
        return nullptr;
    if (FAILED(CopyMediaType(mt, source))) {
        FreeMediaType(*mt);
        CoTaskMemFree(mt);
        return nullptr;
    }
    return mt;
}

void DeleteMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return;
    FreeMediaType(*mt);
    CoTaskMemFree(mt);
}

std::uint32_t minimumFormatSize(const GUID& formatType)
{
    if (formatType == FORMAT_VideoInfo || formatType == FORMAT_MPEGVideo)
        return sizeof(VIDEOINFOHEADER);
    if (formatType == FORMAT_VideoInfo2 || formatType == FORMAT_MPEG2Video)
        return sizeof(VIDEOINFOHEADER2);
    if (formatType == FORMAT_WaveFormatEx)
        return sizeof(WAVEFORMATEX);
    return 0;
}

static std::size_t headerOffset(const AM_MEDIA_TYPE& mt)
{
    if (!mt.pbFormat)
        return 0;
    if ((mt.formattype == FORMAT_VideoInfo || mt.formattype == FORMAT_MPEGVideo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return offsetof(VIDEOINFOHEADER, bmiHeader);
    if ((mt.formattype == FORMAT_VideoInfo2 || mt.formattype == FORMAT_MPEG2Video) && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return offsetof(VIDEOINFOHEADER2, bmiHeader);
    return 0;
}

const BITMAPINFOHEADER* bitmapHeaderOf(const AM_MEDIA_TYPE& mt)
{
    const std::size_t at = headerOffset(mt);
    return at ? reinterpret_cast<const BITMAPINFOHEADER*>(mt.pbFormat + at) : nullptr;
}

BITMAPINFOHEADER* bitmapHeaderOf(AM_MEDIA_TYPE& mt)
{
    const std::size_t at = headerOffset(mt);
    return at ? reinterpret_cast<BITMAPINFOHEADER*>(mt.pbFormat + at) : nullptr;
}

REFERENCE_TIME frameTimeOf(const AM_MEDIA_TYPE& mt)
{
    if (!headerOffset(mt))
        return 0;
    REFERENCE_TIME t;
    std::memcpy(&t, mt.pbFormat + offsetof(VIDEOINFOHEADER, AvgTimePerFrame), sizeof t);
    return t;
}

std::uint32_t imageSizeOf(const GUID& subtype, int width, int height)
{
    const std::uint32_t w = width > 0 ? std::uint32_t(width) : 0;
    const std::uint32_t h = height < 0 ? std::uint32_t(-std::int64_t(height)) : std::uint32_t(height);
    if (subtype == MEDIASUBTYPE_RGB24)
        return ((w * 3 + 3) & ~3u) * h;
    if (subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_ARGB32)
        return w * 4 * h;
    if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_YUYV || subtype == MEDIASUBTYPE_UYVY ||
        subtype == MEDIASUBTYPE_HDYC || subtype == MEDIASUBTYPE_RGB565 || subtype == MEDIASUBTYPE_RGB555)
        return w * 2 * h;
    if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_IYUV || subtype == MEDIASUBTYPE_NV12)
        return w * h + 2 * (((w + 1) / 2) * ((h + 1) / 2));
    if (subtype == MEDIASUBTYPE_v210 || subtype == MEDIASUBTYPE_v210_alt)
        return ((w + 47) / 48) * 128 * h;
    return 0;
}

void makeVideoInfoType(AM_MEDIA_TYPE& mt, const GUID& subtype, int width, int height, int bitCount,
                       REFERENCE_TIME frameTime)
{
    std::memset(&mt, 0, sizeof mt);
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    const std::uint32_t image = imageSizeOf(subtype, width, height);
    mt.bFixedSizeSamples = image != 0;
    mt.bTemporalCompression = 0;
    mt.lSampleSize = image ? image : std::uint32_t(width) * std::uint32_t(height < 0 ? -height : height) * 3;
    mt.formattype = FORMAT_VideoInfo;
    mt.cbFormat = sizeof(VIDEOINFOHEADER);
    mt.pbFormat = static_cast<std::uint8_t*>(std::calloc(1, sizeof(VIDEOINFOHEADER)));
    if (!mt.pbFormat) {
        mt.cbFormat = 0;
        return;
    }
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    vih->AvgTimePerFrame = frameTime;
    vih->rcSource = {0, 0, width, height < 0 ? -height : height};
    vih->rcTarget = vih->rcSource;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = std::uint16_t(bitCount);
    vih->bmiHeader.biCompression = (subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32) ? 0 : subtype.Data1;
    vih->bmiHeader.biSizeImage = mt.lSampleSize;
    if (frameTime > 0)
        vih->dwBitRate = std::uint32_t(std::uint64_t(mt.lSampleSize) * 8 * 10000000 / std::uint64_t(frameTime));
}

MediaType::MediaType() { std::memset(&m_mt, 0, sizeof m_mt); }
MediaType::MediaType(const AM_MEDIA_TYPE& mt) { CopyMediaType(&m_mt, &mt); }
MediaType::MediaType(const MediaType& other) { CopyMediaType(&m_mt, &other.m_mt); }
MediaType& MediaType::operator=(const MediaType& other)
{
    if (this != &other) {
        FreeMediaType(m_mt);
        CopyMediaType(&m_mt, &other.m_mt);
    }
    return *this;
}
MediaType::~MediaType() { FreeMediaType(m_mt); }
