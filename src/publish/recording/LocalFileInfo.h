#pragma once
// The record of one MP4 file written during a broadcast, as the recorder reports it.
#include <cstdint>
#include <string>

class FileWriterBase;

struct LocalFileInfo {
    std::string path;
    std::string folder;
    std::string namePart;
    std::string dateTimePart;
    std::string bitratePart; // empty for the files of the muxer library, whose names carry none
    // What follows the name parts in the file name: "_2", "_3", ... when another recording
    // already had the name, then "-2", "-3", ... for a muxer recording that went on in a new
    // file. Kept by a rename, so renamed files stay apart.
    std::string suffix;
    bool chunk = false;
    int level = -1; // the profile level the file was reported with
    FileWriterBase* writer = nullptr; // not carried by copies

    LocalFileInfo() = default;
    LocalFileInfo(const LocalFileInfo& o)
        : path(o.path), folder(o.folder), namePart(o.namePart), dateTimePart(o.dateTimePart),
          bitratePart(o.bitratePart), suffix(o.suffix), chunk(o.chunk), level(o.level)
    {
    }
    LocalFileInfo& operator=(const LocalFileInfo& o)
    {
        path = o.path;
        folder = o.folder;
        namePart = o.namePart;
        dateTimePart = o.dateTimePart;
        bitratePart = o.bitratePart;
        suffix = o.suffix;
        chunk = o.chunk;
        level = o.level;
        writer = nullptr;
        return *this;
    }

    // "<folder>/<name>-<date time>[_<bitrate>]" without suffix and extension; the parts after
    // the folder pass through the file-name sanitiser.
    std::string stemNamed(const std::string& name) const;
    // The path the file has with another name part: the stem, the suffix and ".mp4".
    std::string pathNamed(const std::string& name) const;
};

// The name of a chunk of a chunked recording, before its "_n" suffix and extension:
// "<chunk number>_<stream>_<date time>_<first frame>", both numbers of at least five digits,
// the stream name through the file-name sanitiser.
std::string chunkBaseName(int chunk, const std::string& stream, const std::string& dateTime, int64_t firstFrame);
// Whether a file name (without folder) is one the chunked recorder gives its chunks: a chunk
// base name, then an optional "_n" suffix and ".mp4".
bool isChunkFileName(const std::string& name);
