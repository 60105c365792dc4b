#include "platform/dshow/CaptureTimes.h"

#include "platform/dshow/DshowLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

CaptureTimeLog CaptureTimeLog::fromEnvironment()
{
    const char* path = std::getenv("STREVIX_CAMERA_TIMES");
    return path && *path ? CaptureTimeLog(path) : CaptureTimeLog();
}

CaptureTimeLog::CaptureTimeLog(const char* path)
    : m_fd(::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600))
{
    if (m_fd < 0)
        dshow::logf("CaptureTimeLog: cannot open %s: %s", path, std::strerror(errno));
}

CaptureTimeLog::CaptureTimeLog(CaptureTimeLog&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

CaptureTimeLog& CaptureTimeLog::operator=(CaptureTimeLog&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

CaptureTimeLog::~CaptureTimeLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CaptureTimeLog::stamp(std::uint32_t number, std::int64_t nanoseconds)
{
    if (m_fd < 0)
        return;
    char line[48];
    const int n = std::snprintf(line, sizeof line, "%u %lld\n", number, static_cast<long long>(nanoseconds));
    if (::write(m_fd, line, std::size_t(n)) != n) {
        dshow::logf("CaptureTimeLog: write failed (%s), no more times are kept", std::strerror(errno));
        ::close(m_fd);
        m_fd = -1;
    }
}

bool CaptureTimeTable::before(const Entry& a, const Entry& b)
{
    return a.number != b.number ? a.number < b.number : a.nanoseconds < b.nanoseconds;
}

CaptureTimeTable CaptureTimeTable::parse(std::string_view text)
{
    CaptureTimeTable table;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A line without its newline is one a camera is still writing.
        const bool whole = end != std::string_view::npos;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(whole ? end + 1 : text.size());
        if (line.empty() && whole)
            continue;
        Entry e{};
        const char* const last = line.data() + line.size();
        const auto [afterNumber, numberError] = std::from_chars(line.data(), last, e.number);
        bool ok = whole && numberError == std::errc() && afterNumber < last && *afterNumber == ' ';
        if (ok) {
            const auto [afterTime, timeError] = std::from_chars(afterNumber + 1, last, e.nanoseconds);
            ok = timeError == std::errc() && afterTime == last && e.nanoseconds >= 0;
        }
        if (ok)
            table.m_entries.push_back(e);
        else
            ++table.m_malformed;
    }
    std::sort(table.m_entries.begin(), table.m_entries.end(), before);
    return table;
}

std::optional<std::int64_t> CaptureTimeTable::takenAt(std::uint32_t number, std::int64_t seenAt) const
{
    // The first entry past (number, seenAt); the one before it is the answer if it has the number.
    const auto after = std::upper_bound(m_entries.begin(), m_entries.end(), Entry{number, seenAt}, before);
    if (after == m_entries.begin())
        return std::nullopt;
    const Entry& e = *std::prev(after);
    if (e.number != number)
        return std::nullopt;
    return e.nanoseconds;
}
