#pragma once
// The MP4 muxer library's interface, as its callers see it: a settings structure the library
// allocates and the caller fills, a maker object with virtual operations, a logging interface
// the caller implements, and C entry points. The library is loaded by absolute path from the
// program's folder ("mp4_muxer.dll" names libmp4_muxer.so there).
#include <cstdint>

extern "C" {

struct VSS_MP4MuxerSettings {
    const char* outputPath; // NUL-terminated; must outlive the maker
    int32_t reserved4;
    uint8_t reserved8;
    int32_t reserved12;
    uint8_t mode;
    int32_t reserved20;
    int32_t reserved24;
    int32_t reserved28;
    int32_t fragmentSeconds; // key-frame interval in whole seconds when chunks are asked for
};

} // extern "C"

// Messages of the library go to the caller's logger.
class IVSS_MP4MuxerLoggingSupport {
public:
    virtual void print(const char* format, ...) = 0;
    virtual bool isEnabled() = 0;
    virtual void printLevel(int level, const char* text) = 0;

protected:
    ~IVSS_MP4MuxerLoggingSupport() = default;
};

class IVSS_MP4Maker {
public:
    // Adds a track from its description text (from dll_writeH264 / dll_writeAAC); its id, or
    // -1 when the text does not describe a track.
    virtual int addTrack(const char* description) = 0;
    virtual int trackCount() const = 0;
    // Ends the stream: with -1, every track, and the file is completed. False when the file
    // could not be completed.
    virtual bool endOfStream(int track) = 0;

protected:
    ~IVSS_MP4Maker() = default;
};

extern "C" {

using dll_makeInitSettingsStructure_t = VSS_MP4MuxerSettings* (*)();
using dll_deleteInitSettingsStructure_t = void (*)(VSS_MP4MuxerSettings*);
using dll_createMP4Maker_t = IVSS_MP4Maker* (*)(VSS_MP4MuxerSettings*, IVSS_MP4MuxerLoggingSupport*);
using dll_deleteMP4Maker_t = void (*)(IVSS_MP4Maker*);
using dll_writeH264_t = void (*)(char* text, int size, const uint8_t* sps, int spsLength, const uint8_t* pps,
                                 int ppsLength);
using dll_writeAAC_t = void (*)(char* text, int size, const uint8_t* config, int length);
using dll_start_t = bool (*)(IVSS_MP4Maker*);
// time in 100 ns units; video data with 00 00 00 01 start codes.
using dll_save_t = bool (*)(IVSS_MP4Maker*, int track, const uint8_t* data, int length, int64_t time, int sync);

} // extern "C"
