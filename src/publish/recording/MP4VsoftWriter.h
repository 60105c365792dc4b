#pragma once
// The binding to the MP4 muxer library: loads it by absolute path beside the program, binds
// its entry points, describes the H.264 and AAC tracks, starts the maker at the first picture
// (so no file exists before there is a picture for it) and writes every sample. A new configuration while recording completes the file made so far and goes on in
// a new file ("<name>-2.mp4", "-3", ...), so nothing recorded is lost.
//
// Errors: every failing step returns false and keeps its reason as lastError(); the caller
// reports it.
#include <cstdint>
#include <string>
#include <vector>

class IVSS_MP4Maker;
class Packet;
struct VSS_MP4MuxerSettings;

class MP4VsoftWriter {
public:
    static constexpr int kDescriptionBytes = 2048;
    static constexpr const char* kLibraryName = "mp4_muxer.dll";

    MP4VsoftWriter();
    virtual ~MP4VsoftWriter();
    MP4VsoftWriter(const MP4VsoftWriter&) = delete;
    MP4VsoftWriter& operator=(const MP4VsoftWriter&) = delete;

    // Ends and releases the maker and the library. False when a file was being written and
    // could not be completed.
    virtual bool Destroy();
    // True when the maker started on a new file (the previous one is completed first; a
    // previous file that could not be completed goes to failedFiles()).
    virtual bool Initialize();
    virtual bool writeFrame(Packet* packet, bool isVideo);
    virtual void setVideoParams(int frameRate, int keyFrameInterval, int mode, bool debugLog, bool chunks);
    virtual void setFileName(const std::string& path);
    // The writer keeps the pointers, not copies: the caller's buffers outlive the writer's use.
    virtual void setSpsPps(const uint8_t* sps, int spsLength, const uint8_t* pps, int ppsLength);
    virtual void setAudioConfig(const uint8_t* config, int length);

    bool recording() const { return m_maker != nullptr; }
    // The file the maker writes now, and the files completed whole.
    const std::string& currentFile() const { return m_currentFile; }
    const std::vector<std::string>& completedFiles() const { return m_completed; }
    const std::vector<std::string>& failedFiles() const { return m_failed; }
    const std::string& lastError() const { return m_lastError; }
    uint64_t videoSamples() const { return m_videoSamples; }
    uint64_t audioSamples() const { return m_audioSamples; }
    // Samples the library refused since the writer was made.
    uint64_t failedSamples() const { return m_failedSamples; }
    // The settings field of the key-frame interval in whole seconds (0 when not written).
    int fragmentSeconds() const { return m_fragmentSeconds; }

    // Turns 4-byte big-endian length prefixes into 00 00 00 01 start codes in place.
    static void lengthsToStartCodes(uint8_t* data, int length);

private:
    bool fail(const std::string& why);
    bool bind();
    bool endStream();
    void releaseMaker();
    std::string nextFileName();

    struct Entries;
    Entries* m_entries;
    void* m_library = nullptr;
    int m_frameRate = 0;
    int m_mode = 0;
    bool m_debugLog = false;
    bool m_chunks = false;
    int m_keyFrameInterval = 0;
    std::string m_fileName;
    std::string m_currentFile;
    int m_part = 0;
    const uint8_t* m_sps = nullptr;
    int m_spsLength = 0;
    const uint8_t* m_pps = nullptr;
    int m_ppsLength = 0;
    const uint8_t* m_audioConfig = nullptr;
    int m_audioConfigLength = 0;
    std::vector<uint8_t> m_sample;
    bool m_started = false; // the maker was started on the current file
    bool m_videoWritten = false;
    uint64_t m_videoSamples = 0;
    uint64_t m_audioSamples = 0;
    uint64_t m_failedSamples = 0;
    VSS_MP4MuxerSettings* m_settings = nullptr;
    IVSS_MP4Maker* m_maker = nullptr;
    int m_videoTrack = -1;
    int m_audioTrack = -1;
    int m_fragmentSeconds = 0;
    std::string m_lastError;
    std::vector<std::string> m_completed;
    std::vector<std::string> m_failed;
};
