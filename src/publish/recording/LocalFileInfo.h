#pragma once
// The record of one MP4 file written during a broadcast, as the recorder reports it.
#include <string>

class FileWriterBase;

struct LocalFileInfo {
    std::string path;
    std::string folder;
    std::string namePart;
    std::string dateTimePart;
    std::string bitratePart;
    bool chunk = false;
    FileWriterBase* writer = nullptr; // not carried by copies

    LocalFileInfo() = default;
    LocalFileInfo(const LocalFileInfo& o)
        : path(o.path), folder(o.folder), namePart(o.namePart), dateTimePart(o.dateTimePart),
          bitratePart(o.bitratePart), chunk(o.chunk)
    {
    }
    LocalFileInfo& operator=(const LocalFileInfo& o)
    {
        path = o.path;
        folder = o.folder;
        namePart = o.namePart;
        dateTimePart = o.dateTimePart;
        bitratePart = o.bitratePart;
        chunk = o.chunk;
        writer = nullptr;
        return *this;
    }
};
