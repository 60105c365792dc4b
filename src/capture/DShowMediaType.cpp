#include "capture/DShowMediaType.h"

#include "capture/ChunkText.h"
#include "capture/ParseError.h"
#include "core/PixelFormat.h"
#include "core/text/Base64Xml.h"
#include "core/text/XmlChunk.h"

#include <cstring>
#include <new>

namespace {
constexpr std::uint32_t kVideoInterlaceMask = 0x3; // AMINTERLACE_IsInterlaced | AMINTERLACE_1FieldPerSample

void appendPlain(std::string& text, long long value)
{
    appendUnsigned(text, value > 0 ? std::uint32_t(value) : 0u, 1);
}

const NamedValue kDvResolutions[] = {{"DVRESOLUTION_DC", DVRESOLUTION_DC},
                                     {"DVRESOLUTION_FULL", DVRESOLUTION_FULL},
                                     {"DVRESOLUTION_HALF", DVRESOLUTION_HALF},
                                     {"DVRESOLUTION_QUARTER", DVRESOLUTION_QUARTER}};
} // namespace

int pixelFormatOfSubtype(const AM_MEDIA_TYPE& mt)
{
    int format = PixelRGB24;
    if (mt.majortype != MEDIATYPE_Video)
        return format;
    const GUID& s = mt.subtype;
    if (s == MEDIASUBTYPE_RGB24)
        format = PixelRGB24;
    else if (s == MEDIASUBTYPE_RGB32 || s == MEDIASUBTYPE_ARGB32)
        format = PixelRGB32;
    else if (s == MEDIASUBTYPE_YUY2)
        format = PixelYUVS422;
    else if (s == MEDIASUBTYPE_UYVY)
        format = PixelUYVY;
    else if (s == MEDIASUBTYPE_IYUV || s == MEDIASUBTYPE_I420)
        format = PixelYUV12;
    else if (s == MEDIASUBTYPE_v210)
        format = PixelV210;
    if (isFourccGuid(s) && std::memcmp(&s, "HDYC", 4) == 0)
        format = PixelHDYC;
    return format;
}

std::string formatNameOfSubtype(const GUID& s)
{
    if (isFourccGuid(s))
        return std::string(reinterpret_cast<const char*>(&s), 4);
    if (s == MEDIASUBTYPE_RGB32) return "RGB32";
    if (s == MEDIASUBTYPE_RGB24) return "RGB24";
    if (s == MEDIASUBTYPE_ARGB32) return "ARGB32";
    if (s == MEDIASUBTYPE_RGB565) return "RGB565";
    if (s == MEDIASUBTYPE_RGB555) return "RGB555";
    if (s == MEDIASUBTYPE_ARGB1555) return "ARGB1555";
    if (s == MEDIASUBTYPE_ARGB4444) return "ARGB4444";
    if (s == MEDIASUBTYPE_A2R10G10B10) return "A2R10G10B10";
    if (s == MEDIASUBTYPE_A2B10G10R10) return "A2B10G10R10";
    return "Video";
}

DShowMediaType::DShowMediaType(const AM_MEDIA_TYPE& source)
{
    std::memset(&m_mt, 0, sizeof m_mt);
    m_mt.majortype = source.majortype;
    m_mt.subtype = source.subtype;
    m_mt.bFixedSizeSamples = source.bFixedSizeSamples;
    m_mt.bTemporalCompression = source.bTemporalCompression;
    m_mt.lSampleSize = source.lSampleSize;
    m_mt.pUnk = source.pUnk;
    if (m_mt.pUnk)
        m_mt.pUnk->AddRef();
    if (source.cbFormat != 0 && source.pbFormat) {
        m_mt.pbFormat = static_cast<std::uint8_t*>(CoTaskMemAlloc(source.cbFormat));
        if (!m_mt.pbFormat) {
            if (m_mt.pUnk)
                m_mt.pUnk->Release();
            throw std::bad_alloc();
        }
        std::memcpy(m_mt.pbFormat, source.pbFormat, source.cbFormat);
        m_mt.cbFormat = source.cbFormat;
        m_mt.formattype = source.formattype;
    }
    m_pixelFormat = pixelFormatOfSubtype(m_mt);

    const BITMAPINFOHEADER* bih = bitmapHeaderOf(m_mt);
    const REFERENCE_TIME frameTime = frameTimeOf(m_mt);
    if (!bih || frameTime == 0) {
        m_pixelFormat = 0;
        return;
    }
    if (m_mt.formattype == FORMAT_VideoInfo2 || m_mt.formattype == FORMAT_MPEG2Video) {
        std::uint32_t flags;
        std::memcpy(&flags, m_mt.pbFormat + offsetof(VIDEOINFOHEADER2, dwInterlaceFlags), sizeof flags);
        m_interlaced = (flags & kVideoInterlaceMask) == 1;
    }
    m_width = bih->biWidth;
    m_height = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
    m_frameDuration = std::uint32_t(frameTime);
    m_name.clear();
    appendPlain(m_name, m_width);
    m_name += 'x';
    appendPlain(m_name, m_height);
    m_name += m_interlaced ? "i " : "p ";
    // Rate with two decimals rounded to the nearest hundredth, in integer arithmetic.
    const std::uint64_t hundredths = m_frameDuration ? (1000000000ull + m_frameDuration / 2) / m_frameDuration : 0;
    appendPlain(m_name, (long long)(hundredths / 100));
    m_name += '.';
    appendUnsigned(m_name, std::uint32_t(hundredths % 100), 2);
    m_name += "fps";
    m_formatName = formatNameOfSubtype(m_mt.subtype);
}

DShowMediaType::~DShowMediaType() { releaseMediaTypeFields(m_mt); }

void DShowMediaType::GetFrameDuration(int& ticksPerFrame, int& ticksPerSecond) const
{
    ticksPerFrame = int(m_frameDuration);
    ticksPerSecond = 10000000;
}

DVCamMediaType::DVCamMediaType(int signalType, int dvResolution) : m_signalType(signalType), m_resolution(dvResolution)
{
    int w, h;
    if (signalType == 5038 || signalType == 5039) {
        m_name = "NTSC";
        w = 720, h = 480;
        m_ticksPerFrame = 1001, m_ticksPerSecond = 30000;
    } else if (signalType == 5040 || signalType == 5041) {
        m_name = "PAL";
        w = 720, h = 576;
        m_ticksPerFrame = 1000, m_ticksPerSecond = 25000;
    } else {
        return;
    }
    int divisor = 1;
    switch (dvResolution) {
    case DVRESOLUTION_HALF: m_name += " (Half)"; divisor = 2; break;
    case DVRESOLUTION_QUARTER: m_name += " (Quarter)"; divisor = 4; break;
    case DVRESOLUTION_DC: m_name += " (DC)"; divisor = 8; break;
    default: break;
    }
    m_width = divisor == 8 ? 88 : w / divisor;
    m_height = divisor == 8 ? h / 8 : h / divisor;
}

void DVCamMediaType::GetFrameDuration(int& ticksPerFrame, int& ticksPerSecond) const
{
    ticksPerFrame = m_ticksPerFrame;
    ticksPerSecond = m_ticksPerSecond;
}

void appendMediaTypeFields(std::string& chunk, const AM_MEDIA_TYPE& mt)
{
    std::string v;
    appendGuid(v, mt.majortype);
    appendChunkField(chunk, "MajorType", v);
    v.clear();
    appendGuid(v, mt.subtype);
    appendChunkField(chunk, "SubType", v);
    appendChunkField(chunk, "FixedSizeSamples", mt.bFixedSizeSamples ? "1" : "0");
    appendChunkField(chunk, "TemporalCompression", mt.bTemporalCompression ? "1" : "0");
    v.clear();
    appendUnsigned(v, mt.lSampleSize, 1);
    appendChunkField(chunk, "SampleSize", v);
    v.clear();
    appendGuid(v, mt.formattype);
    appendChunkField(chunk, "FormatType", v);
    appendChunkField(chunk, "FormatData",
                     mt.cbFormat && mt.pbFormat ? encodeBase64Xml(mt.pbFormat, mt.cbFormat) : std::string());
}

std::string mediaTypeToText(const AM_MEDIA_TYPE& mt)
{
    std::string chunk = "DShowMediaType";
    appendMediaTypeFields(chunk, mt);
    return chunk;
}

void releaseMediaTypeFields(AM_MEDIA_TYPE& mt) { FreeMediaType(mt); }

bool readMediaTypeFields(AM_MEDIA_TYPE& target, const std::map<std::string, std::string>& fields)
{
    auto field = [&](const char* key) -> const std::string* {
        auto it = fields.find(key);
        return it == fields.end() ? nullptr : &it->second;
    };
    auto guidField = [&](const char* key, GUID& out) {
        const std::string* v = field(key);
        if (!v || v->size() != 38)
            return false;
        out = parseGuid(v->c_str());
        return true;
    };
    AM_MEDIA_TYPE mt;
    std::memset(&mt, 0, sizeof mt);
    std::uint8_t* block = nullptr;
    try {
        if (!guidField("MajorType", mt.majortype) || !guidField("SubType", mt.subtype))
            return false;
        const std::string* fixed = field("FixedSizeSamples");
        const std::string* temporal = field("TemporalCompression");
        if (!fixed || !temporal)
            return false;
        int flag;
        parseSignedDecimal(fixed->data(), fixed->data() + fixed->size(), flag);
        mt.bFixedSizeSamples = flag;
        parseSignedDecimal(temporal->data(), temporal->data() + temporal->size(), flag);
        mt.bTemporalCompression = flag;
        const std::string* sample = field("SampleSize");
        if (!sample)
            return false;
        parseUnsignedDecimal(sample->data(), sample->data() + sample->size(), mt.lSampleSize);
        if (!guidField("FormatType", mt.formattype))
            return false;
        const std::string* data = field("FormatData");
        if (data && !data->empty()) {
            block = static_cast<std::uint8_t*>(CoTaskMemAlloc(decodedBase64Capacity(data->size())));
            if (!block)
                throw std::bad_alloc();
            mt.cbFormat = std::uint32_t(decodeBase64Xml(*data, block));
        }
    } catch (const base::CParseError&) {
        CoTaskMemFree(block);
        return false;
    }
    // A block shorter than its format type's header would be read past its end later: such a
    // saved format is refused as a whole.
    const std::uint32_t needed = minimumFormatSize(mt.formattype);
    if (block && mt.cbFormat < needed) {
        CoTaskMemFree(block);
        return false;
    }
    releaseMediaTypeFields(target);
    mt.pbFormat = block;
    if (!block)
        mt.cbFormat = 0;
    target = mt;
    return true;
}

bool parseNamedChunk(const char* text, int length, const char* expected, std::map<std::string, std::string>& fields)
{
    if (!text || length < 0)
        return false;
    std::string name;
    try {
        parseChunk(text, std::size_t(length), name, fields);
    } catch (const CXmlChunkBadFormat&) {
        return false;
    }
    return name == expected;
}

bool mediaTypeFromText(AM_MEDIA_TYPE& target, const char* text, int length)
{
    std::map<std::string, std::string> fields;
    return parseNamedChunk(text, length, "DShowMediaType", fields) && readMediaTypeFields(target, fields);
}

std::string dvCamConfigToText(int dvResolution)
{
    const char* name = "DVRESOLUTION_FULL";
    for (const auto& row : kDvResolutions)
        if (row.value == dvResolution)
            name = row.name;
    std::string chunk = "DVCamConfig";
    appendChunkField(chunk, "ResolutionMod", name);
    return chunk;
}

bool dvCamConfigFromText(int& dvResolution, const char* text, int length)
{
    std::map<std::string, std::string> fields;
    if (!parseNamedChunk(text, length, "DVCamConfig", fields))
        return false;
    auto it = fields.find("ResolutionMod");
    dvResolution = lookupNamedValue(kDvResolutions, 4, it == fields.end() ? "" : it->second.c_str(), DVRESOLUTION_FULL);
    return true;
}

const char* analogStandardName(int standard)
{
    switch (standard) {
    case 0x2: return "NTSC-JP";
    case 0x4: return "NTSC-443";
    case 0x10: return "PAL-B";
    case 0x20: return "PAL-D";
    case 0x40: return "PAL-G";
    case 0x80: return "PAL-H";
    case 0x100: return "PAL-I";
    case 0x200: return "PAL-M";
    case 0x400: return "PAL-N";
    case 0x800: return "PAL-60";
    case 0x1000: return "SECAM-B";
    case 0x2000: return "SECAM-D";
    case 0x4000: return "SECAM-G";
    case 0x8000: return "SECAM-H";
    case 0x10000: return "SECAM-K";
    case 0x20000: return "SECAM-K1";
    case 0x40000: return "SECAM-L";
    case 0x80000: return "SECAM-L1";
    case 0x100000: return "PAL-N-Combo";
    default: return "NTSC";
    }
}

const char* pixelAspectName(unsigned code)
{
    switch (code & 7) {
    case 0: return "SqPx";
    case 1: return "CCIR-601";
    default: return "16:9";
    }
}
