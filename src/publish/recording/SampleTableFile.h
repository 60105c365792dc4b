#pragma once
// One per-track sample table kept in a file while recording: raw little-endian entries of 4
// or 8 bytes, no header. The file is made ("wb+") at the first entry and removed when the
// object goes.
#include "publish/recording/BufferedFile.h"

#include <cstdint>
#include <string>

class SampleTableFile {
public:
    SampleTableFile(std::string path, int entryBytes);
    ~SampleTableFile();
    SampleTableFile(const SampleTableFile&) = delete;
    SampleTableFile& operator=(const SampleTableFile&) = delete;

    // Appends the low entryBytes bytes of value. False when the path is empty, the file cannot
    // be made or the write failed; the entry is then lost and failed() stays true.
    bool append(uint64_t value);
    // Reads count entries from entry first (cut to the entries that exist) into values; the
    // number read.
    size_t read(uint64_t first, size_t count, uint64_t* values);
    bool flush();
    // Takes over the table an interrupted recording left at path: its whole entries count, a
    // torn last entry is cut off. False when there is no such file (the table stays empty).
    bool adopt();
    // Keeps only the first count entries.
    bool truncate(uint64_t count);
    // The file stays on disk when the object goes (a recovery that did not complete).
    void keepFile() { m_keep = true; }
    // Closes the file as it is on disk (entries not handed to the system are dropped) and
    // keeps it there.
    void abandon();

    uint64_t count() const { return m_count; }
    int entryBytes() const { return m_entryBytes; }
    const std::string& path() const { return m_path; }
    bool failed() const { return m_failed; }
    // Why the table failed ("<path>: <reason>"); empty while it has not.
    std::string errorText() const;

private:
    BufferedFile m_file;
    std::string m_path;
    int m_entryBytes;
    uint64_t m_count = 0;
    bool m_opened = false;
    bool m_failed = false;
    bool m_keep = false;
};
