#include "publish/recording/MP4VsoftWriter.h"

#include "core/AudioFrame.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/PixelFormat.h"
#include "core/VideoFrame.h"
#include "platform/ipp/IppLibrary.h"
#include "platform/mp4muxer/mp4_muxer.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// The library's messages are not wanted in the log.
class MyOutput final : public IVSS_MP4MuxerLoggingSupport {
public:
    void print(const char*, ...) override {}
    bool isEnabled() override { return false; }
    void printLevel(int level, const char* text) override { print("[%d] %s", level, text); }
};

MyOutput g_output;

} // namespace

struct MP4VsoftWriter::Entries {
    dll_writeH264_t writeH264 = nullptr;
    dll_writeAAC_t writeAAC = nullptr;
    dll_createMP4Maker_t createMaker = nullptr;
    dll_deleteMP4Maker_t deleteMaker = nullptr;
    dll_makeInitSettingsStructure_t makeSettings = nullptr;
    dll_deleteInitSettingsStructure_t deleteSettings = nullptr;
    dll_start_t start = nullptr;
    dll_save_t save = nullptr;
};

MP4VsoftWriter::MP4VsoftWriter() : m_entries(new Entries) {}

MP4VsoftWriter::~MP4VsoftWriter()
{
    log("MP4VsoftWriter::~MP4VsoftWriter()");
    Destroy();
    delete m_entries;
}

bool MP4VsoftWriter::fail(const std::string& why)
{
    m_lastError = why;
    return false;
}

void MP4VsoftWriter::setVideoParams(int frameRate, int keyFrameInterval, int mode, bool debugLog, bool chunks)
{
    m_frameRate = frameRate;
    m_keyFrameInterval = keyFrameInterval;
    m_mode = mode;
    m_debugLog = debugLog;
    m_chunks = chunks;
}

void MP4VsoftWriter::setFileName(const std::string& path)
{
    m_fileName = path;
    m_part = 0;
}

void MP4VsoftWriter::setSpsPps(const uint8_t* sps, int spsLength, const uint8_t* pps, int ppsLength)
{
    m_sps = sps;
    m_spsLength = spsLength;
    m_pps = pps;
    m_ppsLength = ppsLength;
}

void MP4VsoftWriter::setAudioConfig(const uint8_t* config, int length)
{
    m_audioConfig = config;
    m_audioConfigLength = length;
}

std::string MP4VsoftWriter::nextFileName()
{
    ++m_part;
    if (m_part == 1)
        return m_fileName;
    const size_t dot = m_fileName.rfind(".mp4");
    const std::string stem = dot == std::string::npos ? m_fileName : m_fileName.substr(0, dot);
    return stem + "-" + std::to_string(m_part) + ".mp4";
}

bool MP4VsoftWriter::bind()
{
    if (m_library)
        return true;
    m_library = ipp::openLibrary(kLibraryName);
    if (!m_library) {
        logf1("MP4VsoftWriter::Initialize ERROR with loading file (%s)", ipp::libraryPath(kLibraryName));
        return fail("the MP4 muxer library " + ipp::libraryPath(kLibraryName) + " cannot be loaded");
    }
    auto find = [this](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(ipp::findSymbol(m_library, name));
        return slot != nullptr;
    };
    Entries& e = *m_entries;
    if (find(e.writeH264, "dll_writeH264") && find(e.writeAAC, "dll_writeAAC") &&
        find(e.createMaker, "dll_createMP4Maker") && find(e.deleteMaker, "dll_deleteMP4Maker") &&
        find(e.makeSettings, "dll_makeInitSettingsStructure") &&
        find(e.deleteSettings, "dll_deleteInitSettingsStructure") && find(e.start, "dll_start") &&
        find(e.save, "dll_save"))
        return true;
    ipp::closeLibrary(m_library);
    m_library = nullptr;
    *m_entries = Entries();
    log("MP4VsoftWriter::Initialize ERROR the MP4 muxer library lacks an entry point");
    return fail("the MP4 muxer library lacks an entry point");
}

bool MP4VsoftWriter::endStream()
{
    if (!m_maker)
        return true;
    const bool ok = m_maker->endOfStream(-1);
    log("MP4VsoftWriter::endOfStream() finish");
    if (!m_videoWritten) {
        // Configured but never given a sample: there is no recording to keep, and the next
        // file takes its name.
        std::remove(m_currentFile.c_str());
        --m_part;
        return true;
    }
    if (ok) {
        m_completed.push_back(m_currentFile);
    } else {
        m_failed.push_back(m_currentFile);
        fail("the file " + m_currentFile + " could not be completed");
    }
    return ok;
}

void MP4VsoftWriter::releaseMaker()
{
    if (m_maker)
        m_entries->deleteMaker(m_maker);
    m_maker = nullptr;
    if (m_settings)
        m_entries->deleteSettings(m_settings);
    m_settings = nullptr;
    m_videoTrack = m_audioTrack = -1;
}

bool MP4VsoftWriter::Initialize()
{
    log("MP4VsoftWriter::Initialize LoadLibrary and GetProcAddress");
    if (!bind())
        return false;
    log("MP4VsoftWriter::Initialize enter");
    // The file made with the previous configuration is completed, not dropped; the new
    // configuration goes on in a file of its own.
    endStream();
    releaseMaker();
    m_videoSamples = 0;
    m_audioSamples = 0;
    m_videoWritten = false;
    m_settings = m_entries->makeSettings();
    if (!m_settings) {
        log("MP4VsoftWriter::Initialize ERROR makeInitSettingsStructure");
        return fail("the MP4 muxer library made no settings");
    }
    m_currentFile = nextFileName();
    std::memset(m_settings, 0, sizeof *m_settings);
    m_settings->outputPath = m_currentFile.c_str();
    m_settings->mode = static_cast<uint8_t>(m_mode);
    m_settings->reserved24 = 1;
    m_fragmentSeconds = 0;
    if (m_chunks && m_frameRate >= 1) {
        m_fragmentSeconds = m_keyFrameInterval / m_frameRate;
        m_settings->fragmentSeconds = m_fragmentSeconds;
    }
    m_maker = m_entries->createMaker(m_settings, &g_output);
    if (!m_maker) {
        log("MP4VsoftWriter::Initialize Unable to create IVSS_MP4Maker");
        releaseMaker();
        return fail("the MP4 muxer library made no maker for " + m_currentFile);
    }
    char videoText[kDescriptionBytes] = {};
    char audioText[kDescriptionBytes] = {};
    m_entries->writeH264(videoText, kDescriptionBytes, m_sps, m_spsLength, m_pps, m_ppsLength);
    m_entries->writeAAC(audioText, kDescriptionBytes, m_audioConfig, m_audioConfigLength);
    logf1("VIDEO SDP (%s)", videoText);
    logf1("AUDIO SDP (%s)", audioText);
    bool ok = true;
    m_videoTrack = m_maker->addTrack(videoText);
    if (m_videoTrack == -1) {
        logf1("MP4VsoftWriter::Initialize Unable to add video track (%s)", videoText);
        ok = false;
    }
    m_audioTrack = m_maker->addTrack(audioText);
    if (m_audioTrack == -1) {
        logf1("MP4VsoftWriter::Initialize Unable to add audio track (%s)", audioText);
        ok = false;
    }
    if (!ok) {
        releaseMaker();
        return fail("the MP4 muxer library could not start " + m_currentFile);
    }
    // The maker starts (and makes its file) at the first picture: a show that ends or dies
    // before it leaves no file behind.
    m_started = false;
    m_videoWritten = false;
    log("MP4VsoftWriter::Initialize leave");
    return true;
}

void MP4VsoftWriter::lengthsToStartCodes(uint8_t* data, int length)
{
    int64_t at = 0;
    while (at + 3 < length) {
        const uint32_t n = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
        data[at] = data[at + 1] = data[at + 2] = 0;
        data[at + 3] = 1;
        at += int64_t(n) + 4;
    }
}

bool MP4VsoftWriter::writeFrame(Packet* packet, bool isVideo)
{
    if (!m_maker || !packet)
        return false;
    if (isVideo) {
        ++m_videoSamples;
        auto* frame = static_cast<VideoFrame*>(packet);
        if (packet->type != Packet::Video || frame->pixelFormat != PixelH264VSOFTS || frame->length <= 0)
            return false;
        if (m_sample.size() < size_t(frame->length))
            m_sample.resize(size_t(frame->length) * 2);
        std::memcpy(m_sample.data(), frame->data, size_t(frame->length));
        lengthsToStartCodes(m_sample.data(), frame->length);
        const int64_t time = static_cast<int64_t>(frame->timeStamp * 10000.0);
        if (m_videoTrack == -1)
            return false;
        if (!m_started) {
            if (!m_entries->start(m_maker)) {
                log("MP4VsoftWriter::writeFrame Unable to start IVSS_MP4Maker");
                ++m_failedSamples;
                return fail("the MP4 muxer library could not start " + m_currentFile);
            }
            m_started = true;
        }
        const bool ok = m_entries->save(m_maker, m_videoTrack, m_sample.data(), frame->length, time, frame->keyFrame);
        if (m_debugLog)
            logf5("VIDEO[%i](%i)(%i) time = %0.2f (%i)", int(m_videoSamples), frame->tag, m_videoTrack, frame->timeStamp,
                  int(uint32_t(time)));
        if (!ok) {
            log("Error SendVideoFrame");
            ++m_failedSamples;
        }
        m_videoWritten = true;
        return ok;
    }
    if (m_audioTrack == -1 || !m_videoWritten || packet->length <= 0)
        return false;
    ++m_audioSamples;
    const bool ok = m_entries->save(m_maker, m_audioTrack, packet->data, packet->length,
                                    static_cast<int64_t>(packet->timeStamp * 10000.0), 1);
    if (!ok) {
        log("Error SendAudioFrame");
        ++m_failedSamples;
    }
    return ok;
}

bool MP4VsoftWriter::Destroy()
{
    log("MP4VsoftWriter::Destroy() Enter");
    const bool ok = endStream();
    releaseMaker();
    if (m_library) {
        ipp::closeLibrary(m_library);
        m_library = nullptr;
    }
    log("MP4VsoftWriter::Destroy() Leave");
    return ok;
}
