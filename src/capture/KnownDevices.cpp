#include "capture/KnownDevices.h"

#include "capture/CaptureEnvironment.h"
#include "core/settings/QualityLevels.h"
#include "core/tables/StaticTables.h"

#include <cmath>
#include <cwctype>

using tables::CaptureRule;
using tables::KnownDevice;

namespace {
const KnownDevice* findRow(const std::string& text) { return tables::findKnownDeviceRow(text.c_str()); }

std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

bool isGuidText(const std::wstring& t)
{
    if (t.size() != 38 || t[0] != L'{' || t[37] != L'}')
        return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? t[i] != L'-' : !std::iswxdigit(wint_t(t[i])))
            return false;
    }
    return true;
}
} // namespace

int findKnownDevice(const std::string& text)
{
    const KnownDevice* row = findRow(text);
    return row ? row->kind : 0;
}

int findKnownDeviceW(const std::wstring& text) { return findKnownDevice(narrow(text)); }

void findKnownDeviceName(const std::string& text, std::string& name)
{
    if (const KnownDevice* row = findRow(text))
        name = row->modelName;
}

namespace {
bool isSdLevel(int level) { return level == settings::LevelMobile || level == settings::LevelNormal; }
bool isHdLevel(int level)
{
    return level == settings::LevelMedium || level == settings::LevelHigh || level == settings::LevelHd
        || level == settings::LevelGame;
}

bool writeFormat(int w, int h, double rate, const char* name, int* width, int* height, double* fps,
                 std::string* format)
{
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (fps)
        *fps = rate;
    if (format)
        *format = name;
    return true;
}

bool wideOrHd(int level, const char* name, int* width, int* height, double* fps, std::string* format)
{
    if (isSdLevel(level))
        return writeFormat(640, 360, 30.0, name, width, height, fps, format);
    if (isHdLevel(level))
        return writeFormat(1280, 720, 30.0, name, width, height, fps, format);
    return false;
}
} // namespace

bool preferMjpgWideOrHd(int level, int* width, int* height, double* fps, std::string* format)
{
    return wideOrHd(level, "MJPG", width, height, fps, format);
}

bool preferRgb24WideOrHd(int level, int* width, int* height, double* fps, std::string* format)
{
    return wideOrHd(level, "RGB24", width, height, fps, format);
}

bool preferMjpgHdOnly(int level, int* width, int* height, double* fps, std::string* format)
{
    return isHdLevel(level) && writeFormat(1280, 720, 0.0, "MJPG", width, height, fps, format);
}

bool preferMjpgVgaOrHd(int level, int* width, int* height, double* fps, std::string* format)
{
    if (isSdLevel(level))
        return writeFormat(640, 480, 30.0, "MJPG", width, height, fps, format);
    if (isHdLevel(level))
        return writeFormat(1280, 720, 30.0, "MJPG", width, height, fps, format);
    return false;
}

PreferredFormatRule preferredFormatRule(CaptureRule rule)
{
    switch (rule) {
    case CaptureRule::PreferMjpgWideOrHd:
        return preferMjpgWideOrHd;
    case CaptureRule::PreferRgb24WideOrHd:
        return preferRgb24WideOrHd;
    case CaptureRule::PreferMjpgHdOnly:
        return preferMjpgHdOnly;
    case CaptureRule::PreferMjpgVgaOrHd:
        return preferMjpgVgaOrHd;
    case CaptureRule::None:
        break;
    }
    return nullptr;
}

bool knownDevicePreferredFormat(const std::string& text, int level, int* width, int* height, double* fps,
                                std::string* format)
{
    const KnownDevice* row = findRow(text);
    const PreferredFormatRule rule = row ? preferredFormatRule(row->rule) : nullptr;
    return rule && rule(level, width, height, fps, format);
}

std::wstring extractEndpointGuid(const std::wstring& endpointId)
{
    const auto joint = endpointId.find(L"}.{");
    if (joint == std::wstring::npos)
        return {};
    std::wstring guid = endpointId.substr(joint + 2);
    return isGuidText(guid) ? guid : std::wstring();
}

std::wstring getAudioEndpointDevicePath(const std::wstring& endpointId)
{
    const auto start = endpointId.find(L"\\\\?\\");
    if (start == std::wstring::npos)
        return {};
    const auto vid = endpointId.find(L"vid_", start);
    const auto pid = endpointId.find(L"pid_", start);
    if (vid == std::wstring::npos || pid == std::wstring::npos || vid > pid)
        return {};
    return endpointId.substr(start);
}

bool CaptureDiagnostics::isTimeJumpAnomalous(std::int64_t delta, unsigned ticksPerSecond, double elapsedSec)
{
    if (delta < 0)
        return true;
    if (delta < 32 * std::int64_t(ticksPerSecond))
        return false;
    return std::fabs(1.0 - double(ticksPerSecond) * elapsedSec / double(delta)) > 0.01;
}

bool CaptureDiagnostics::adjustOffset(double elapsed, std::int64_t time, std::int64_t last, std::int64_t expected,
                                      unsigned ticksPerSecond, unsigned unit, std::int64_t& offset)
{
    const std::int64_t delta = time - last;
    if (!isTimeJumpAnomalous(delta, ticksPerSecond, elapsed))
        return false;
    if (elapsed > 2.0 && unit) {
        // A long pause: keep the whole units that passed, correct only the rest.
        const std::int64_t units = std::int64_t(std::floor(elapsed * ticksPerSecond / unit + 0.5));
        offset += delta - units * std::int64_t(unit);
    } else {
        offset += time - expected;
    }
    return true;
}

void CaptureDiagnostics::Start(unsigned vtpf, unsigned vtps, unsigned atps_sample, unsigned atps)
{
    m_videoTicksPerFrame = vtpf;
    m_videoTicksPerSecond = vtps;
    m_audioTicksPerSample = atps_sample;
    m_audioTicksPerSecond = atps;
    m_lastVideoArrival = m_lastAudioArrival = m_lastArrival = -1;
    m_videoOffset = m_lastVideo = m_nextVideo = 0;
    m_audioOffset = m_lastAudio = m_nextAudio = 0;
    m_videoFrames = m_audioSamples = 0;
    captureLog("Capture diagnostic [START]: VideoTicksPerSecond=%lld, VideoTicksPerFrame=%lld, AudioTicksPerSecond=%lld, "
               "AudioTicksPerSample=%lld",
               (long long)vtps, (long long)vtpf, (long long)atps, (long long)atps_sample);
}

void CaptureDiagnostics::Stop()
{
    captureLog("Capture diagnostic [STOP]: VideoFrameCount=%llu, AudioSampleCount=%llu",
               (unsigned long long)m_videoFrames, (unsigned long long)m_audioSamples);
}

void CaptureDiagnostics::OnVideo(double now, std::int64_t& streamTime, unsigned duration)
{
    const bool first = m_lastVideoArrival < 0;
    if (first)
        captureLog("Capture diagnostic [FIRST VIDEO]: VideoStreamTime=%lld, VideoFrameDuration=%lu (AudioSampleCount=%llu)",
                   (long long)streamTime, (unsigned long)duration, (unsigned long long)m_audioSamples);
    if (streamTime != m_nextVideo || duration != m_videoTicksPerFrame)
        captureLog("Capture diagnostic [VIDEO ANOMALY]: Frame#%llu - VideoStreamTime=%lld, VideoFrameDuration=%lu",
                   (unsigned long long)m_videoFrames, (long long)streamTime, (unsigned long)duration);
    ++m_videoFrames;
    if (adjustOffset(first ? 0.0 : now - m_lastVideoArrival, streamTime, m_lastVideo, m_nextVideo,
                     m_videoTicksPerSecond, m_videoTicksPerFrame, m_videoOffset))
        captureLog("Capture diagnostic [VIDEO ADJUSTMENT]: VideoTimestampOffset=%lld", (long long)m_videoOffset);
    m_lastVideo = streamTime;
    m_nextVideo = streamTime + duration;
    streamTime -= m_videoOffset;
    m_lastVideoArrival = now;
}

void CaptureDiagnostics::OnAudio(double now, std::int64_t& packetTime, unsigned count)
{
    const bool first = m_lastAudioArrival < 0;
    const std::uint64_t samples = m_audioTicksPerSample ? count / m_audioTicksPerSample : 0;
    if (first)
        captureLog("Capture diagnostic [FIRST AUDIO]: AudioPacketTime=%lld, AudioSamplesCount=%lu (VideoFrameCount=%llu)",
                   (long long)packetTime, (unsigned long)samples, (unsigned long long)m_videoFrames);
    if (packetTime != m_nextAudio)
        captureLog("Capture diagnostic [AUDIO ANOMALY]: Samples[ %llu, %llu ) - AudioPacketTime=%lld, AudioSamplesCount=%lu",
                   (unsigned long long)m_audioSamples, (unsigned long long)(m_audioSamples + samples),
                   (long long)packetTime, (unsigned long)samples);
    m_audioSamples += samples;
    if (adjustOffset(first ? 0.0 : now - m_lastAudioArrival, packetTime, m_lastAudio, m_nextAudio,
                     m_audioTicksPerSecond, m_audioTicksPerSample, m_audioOffset))
        captureLog("Capture diagnostic [AUDIO ADJUSTMENT]: AudioTimestampOffset=%lld", (long long)m_audioOffset);
    m_lastAudio = packetTime;
    m_nextAudio = packetTime + count;
    packetTime -= m_audioOffset;
    m_lastAudioArrival = now;
}

void CaptureDiagnostics::OnVideoAndAudio(double now, std::int64_t& streamTime, unsigned duration,
                                         std::int64_t& packetTime, unsigned count)
{
    if (m_lastArrival < 0) {
        captureLog("Capture diagnostic [FIRST VIDEO+AUDIO]: VideoFrameCount=%llu, VideoStreamTime=%lld, "
                   "VideoFrameDuration=%lu,  AudioSampleCount=%llu, AudioPacketTime=%lld, AudioSamplesCount=%lu",
                   (unsigned long long)m_videoFrames, (long long)streamTime, (unsigned long)duration,
                   (unsigned long long)m_audioSamples, (long long)packetTime,
                   (unsigned long)(m_audioTicksPerSample ? count / m_audioTicksPerSample : 0));
        if (m_lastVideoArrival >= 0) {
            OnVideo(now, streamTime, duration);
            m_lastAudio = packetTime;
            m_nextAudio = packetTime + count;
            packetTime = m_videoTicksPerSecond ? streamTime * std::int64_t(m_audioTicksPerSecond) /
                                                     std::int64_t(m_videoTicksPerSecond)
                                               : 0;
            m_audioOffset = m_lastAudio - packetTime;
            m_lastAudioArrival = now;
            captureLog("Capture diagnostic [AUDIO ADJUSTMENT]: AudioTimestampOffset=%lld", (long long)m_audioOffset);
        } else {
            OnAudio(now, packetTime, count);
            m_lastVideo = streamTime;
            m_nextVideo = streamTime + duration;
            streamTime = m_audioTicksPerSecond ? packetTime * std::int64_t(m_videoTicksPerSecond) /
                                                     std::int64_t(m_audioTicksPerSecond)
                                               : 0;
            m_videoOffset = m_lastVideo - streamTime;
            m_lastVideoArrival = now;
            captureLog("Capture diagnostic [VIDEO ADJUSTMENT]: VideoTimestampOffset=%lld", (long long)m_videoOffset);
        }
    } else {
        OnVideo(now, streamTime, duration);
        OnAudio(now, packetTime, count);
    }
    m_lastArrival = now;
}
