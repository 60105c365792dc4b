#pragma once
// When each picture of the test camera was taken, for a bench that reads the picture's number off
// what reached the ingest and tells how late it got there. With STREVIX_CAMERA_TIMES naming a
// file, every opened test camera appends one line a picture to it: "<number> <nanoseconds>", the
// number the picture's bar code carries and the steady clock's time when it was taken. Lines are
// written whole in one append, so cameras of several processes can share the file.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The writing end, held by an open camera.
class CaptureTimeLog {
public:
    // The log STREVIX_CAMERA_TIMES asks for; not open when it is unset or the file cannot be made.
    static CaptureTimeLog fromEnvironment();
    explicit CaptureTimeLog(const char* path);
    CaptureTimeLog() = default;
    CaptureTimeLog(CaptureTimeLog&& other) noexcept;
    CaptureTimeLog& operator=(CaptureTimeLog&& other) noexcept;
    ~CaptureTimeLog();

    bool open() const { return m_fd >= 0; }
    // Picture `number` taken at `nanoseconds` of the steady clock.
    void stamp(std::uint32_t number, std::int64_t nanoseconds);

private:
    int m_fd = -1;
};

// The reading end: the log's lines, with what could not be read counted apart.
class CaptureTimeTable {
public:
    static CaptureTimeTable parse(std::string_view text);

    // When picture `number` was taken, for a picture of that number seen at `seenAt`: the latest
    // such picture taken by then (a camera opened again counts from 0 again). None when no
    // picture of that number was taken before.
    std::optional<std::int64_t> takenAt(std::uint32_t number, std::int64_t seenAt) const;

    std::size_t size() const { return m_entries.size(); }
    // Lines that are not "<number> <nanoseconds>" (a torn last line of a camera still writing).
    int malformed() const { return m_malformed; }

private:
    struct Entry {
        std::uint32_t number;
        std::int64_t nanoseconds;
    };
    static bool before(const Entry& a, const Entry& b);
    std::vector<Entry> m_entries; // by number, then time
    int m_malformed = 0;
};
