#pragma once
// The camera models recognised by their device path, and the audio/video time-line checker of
// the card capture path.
#include <cstdint>
#include <string>

namespace tables {
enum class CaptureRule; // core/tables/StaticTables.h
}

// Kind of the first known row whose id fragment occurs in `text` (case-sensitive); 0 when none.
int findKnownDevice(const std::string& text);
int findKnownDeviceW(const std::wstring& text);
// The display name of the first matching row; `name` is left alone when none matches.
void findKnownDeviceName(const std::string& text, std::string& name);
// The preferred capture format of a known camera model for a quality level: width, height,
// frame rate (0.0: any) and format name ("MJPG", "RGB24"); false, with nothing written, for a
// level the rule has no format for. Levels 0 and 1 are the small formats, 2, 3, 4 and 9 HD.
using PreferredFormatRule = bool (*)(int level, int* width, int* height, double* fps, std::string* format);
bool preferMjpgWideOrHd(int level, int* width, int* height, double* fps, std::string* format);
bool preferRgb24WideOrHd(int level, int* width, int* height, double* fps, std::string* format);
bool preferMjpgHdOnly(int level, int* width, int* height, double* fps, std::string* format);
bool preferMjpgVgaOrHd(int level, int* width, int* height, double* fps, std::string* format);
// The rule a known-device row names (null for none).
PreferredFormatRule preferredFormatRule(tables::CaptureRule rule);
// The rule of the first known row matching `text`, applied to `level`; false when no row
// matches, the row has no rule, or the rule has nothing for the level.
bool knownDevicePreferredFormat(const std::string& text, int level, int* width, int* height, double* fps,
                                std::string* format);

// "{...}" from the second brace of an endpoint id made of two braced parts joined by "}.{";
// empty when there is none or the part is not a valid GUID.
std::wstring extractEndpointGuid(const std::wstring& endpointId);
// The USB device path behind an audio capture endpoint. The audio endpoints of this platform
// carry no registry properties, so only the id itself is looked at: an id that holds a
// "\\?\" path with "vid_" before "pid_" gives that path; anything else gives empty.
std::wstring getAudioEndpointDevicePath(const std::wstring& endpointId);

class CaptureDiagnostics {
public:
    void Start(unsigned videoTicksPerFrame, unsigned videoTicksPerSecond, unsigned audioTicksPerSample,
               unsigned audioTicksPerSecond);
    void Stop();
    void OnVideo(double nowSec, std::int64_t& streamTime, unsigned frameDuration);
    void OnAudio(double nowSec, std::int64_t& packetTime, unsigned sampleFrameCount);
    void OnVideoAndAudio(double nowSec, std::int64_t& streamTime, unsigned frameDuration, std::int64_t& packetTime,
                         unsigned sampleFrameCount);
    static bool isTimeJumpAnomalous(std::int64_t delta, unsigned ticksPerSecond, double elapsedSec);

    std::int64_t videoOffset() const { return m_videoOffset; }
    std::int64_t audioOffset() const { return m_audioOffset; }

private:
    static bool adjustOffset(double elapsed, std::int64_t time, std::int64_t last, std::int64_t expected,
                             unsigned ticksPerSecond, unsigned unit, std::int64_t& offset);
    unsigned m_videoTicksPerFrame = 0, m_videoTicksPerSecond = 0, m_audioTicksPerSample = 0, m_audioTicksPerSecond = 0;
    std::int64_t m_videoOffset = 0, m_lastVideo = 0, m_nextVideo = 0;
    std::int64_t m_audioOffset = 0, m_lastAudio = 0, m_nextAudio = 0;
    double m_lastVideoArrival = -1, m_lastAudioArrival = -1, m_lastArrival = -1;
    std::uint64_t m_videoFrames = 0, m_audioSamples = 0;
};
