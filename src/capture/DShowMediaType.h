#pragma once
// DirectShow formats as media types, the fixed formats of DV camcorders, and the two text
// forms in which a chosen format is saved: "DShowMediaType" and "DVCamConfig".
#include "capture/MediaTypeBase.h"
#include "platform/dshow/MediaType.h"

#include <map>
#include <string>

class DShowMediaType : public MediaTypeBase {
public:
    // Deep copy of `mt`; throws std::bad_alloc when the format block cannot be allocated.
    explicit DShowMediaType(const AM_MEDIA_TYPE& mt);
    ~DShowMediaType() override;
    DShowMediaType(const DShowMediaType&) = delete;
    DShowMediaType& operator=(const DShowMediaType&) = delete;

    std::string GetFormatName() const override { return m_formatName; }
    std::string GetName() const override { return m_name; }
    int GetFormat() const override { return m_pixelFormat; }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    void GetFrameDuration(int& ticksPerFrame, int& ticksPerSecond) const override;
    bool IsInterlaced() const override { return m_interlaced; }
    bool Has3D() const override { return false; }
    const AM_MEDIA_TYPE& mediaType() const { return m_mt; }

private:
    AM_MEDIA_TYPE m_mt;
    std::string m_formatName;
    std::string m_name;
    int m_pixelFormat = 0;
    int m_width = 0;
    int m_height = 0;
    std::uint32_t m_frameDuration = 0;
    bool m_interlaced = false;
};

constexpr int DVRESOLUTION_FULL = 1000;
constexpr int DVRESOLUTION_HALF = 1001;
constexpr int DVRESOLUTION_QUARTER = 1002;
constexpr int DVRESOLUTION_DC = 1003;

class DVCamMediaType : public MediaTypeBase {
public:
    DVCamMediaType(int signalType, int dvResolution);
    std::string GetFormatName() const override { return "DV"; }
    std::string GetName() const override { return m_name; }
    int GetFormat() const override { return 1; }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    void GetFrameDuration(int& ticksPerFrame, int& ticksPerSecond) const override;
    bool IsInterlaced() const override { return true; }
    bool Has3D() const override { return false; }
    int signalType() const { return m_signalType; }
    int dvResolution() const { return m_resolution; }

private:
    int m_signalType;
    int m_resolution;
    std::string m_name;
    int m_width = 0, m_height = 0, m_ticksPerFrame = 0, m_ticksPerSecond = 0;
};

// PixelFormat of a media type by major type and subtype.
int pixelFormatOfSubtype(const AM_MEDIA_TYPE& mt);
// FOURCC or RGB name of a subtype ("YUY2", "RGB24", ..., "Video").
std::string formatNameOfSubtype(const GUID& subtype);

// Splits a configuration chunk into `fields`; false when it is malformed or named otherwise.
bool parseNamedChunk(const char* text, int length, const char* expected, std::map<std::string, std::string>& fields);
std::string mediaTypeToText(const AM_MEDIA_TYPE& mt);
void appendMediaTypeFields(std::string& chunk, const AM_MEDIA_TYPE& mt);
bool mediaTypeFromText(AM_MEDIA_TYPE& target, const char* text, int length);
bool readMediaTypeFields(AM_MEDIA_TYPE& target, const std::map<std::string, std::string>& fields);
void releaseMediaTypeFields(AM_MEDIA_TYPE& mt);

std::string dvCamConfigToText(int dvResolution);
bool dvCamConfigFromText(int& dvResolution, const char* text, int length);

const char* analogStandardName(int standard);
const char* pixelAspectName(unsigned code);
