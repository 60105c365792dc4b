#include "publish/recording/SampleTableFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace {
constexpr size_t kTableBuffer = 64 * 1024;
}

SampleTableFile::SampleTableFile(std::string path, int entryBytes) : m_path(std::move(path)), m_entryBytes(entryBytes)
{
}

SampleTableFile::~SampleTableFile()
{
    if (!m_opened)
        return;
    m_file.close();
    if (!m_keep)
        std::remove(m_path.c_str());
}

bool SampleTableFile::adopt()
{
    if (m_path.empty() || m_opened)
        return false;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(m_path, ec);
    if (ec)
        return false;
    const uint64_t whole = bytes / static_cast<uint64_t>(m_entryBytes);
    if (!m_file.openExisting(m_path, static_cast<int64_t>(whole) * m_entryBytes, kTableBuffer)) {
        m_failed = true;
        return false;
    }
    m_opened = true;
    m_count = whole;
    return true;
}

bool SampleTableFile::truncate(uint64_t count)
{
    if (!m_opened || count >= m_count)
        return !m_failed;
    if (!m_file.truncate(static_cast<int64_t>(count) * m_entryBytes)) {
        m_failed = true;
        return false;
    }
    m_count = count;
    return true;
}

std::string SampleTableFile::errorText() const
{
    if (!m_failed)
        return {};
    const std::string why = m_file.errorText();
    return m_path + ": " + (why.empty() ? std::string("cannot be written") : why);
}

bool SampleTableFile::append(uint64_t value)
{
    if (m_path.empty() || m_failed) {
        m_failed = true;
        return false;
    }
    if (!m_opened) {
        if (!m_file.open(m_path, "wb+", kTableBuffer)) {
            m_failed = true;
            return false;
        }
        m_opened = true;
    }
    uint8_t bytes[8];
    for (int i = 0; i < m_entryBytes; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    if (!m_file.write(bytes, static_cast<size_t>(m_entryBytes))) {
        m_failed = true;
        return false;
    }
    ++m_count;
    return true;
}

size_t SampleTableFile::read(uint64_t first, size_t count, uint64_t* values)
{
    if (!m_opened || first >= m_count)
        return 0;
    if (count > m_count - first)
        count = static_cast<size_t>(m_count - first);
    if (!m_file.flush() || !m_file.seek(static_cast<int64_t>(first) * m_entryBytes)) {
        m_failed = true;
        return 0;
    }
    std::vector<uint8_t> raw(count * static_cast<size_t>(m_entryBytes));
    const size_t got = m_file.read(raw.data(), raw.size()) / static_cast<size_t>(m_entryBytes);
    for (size_t i = 0; i < got; ++i) {
        uint64_t v = 0;
        for (int b = m_entryBytes - 1; b >= 0; --b)
            v = (v << 8) | raw[i * m_entryBytes + b];
        values[i] = v;
    }
    // Later appends go to the end again.
    if (!m_file.seekToEnd())
        m_failed = true;
    if (got < count)
        m_failed = true;
    return got;
}

bool SampleTableFile::flush()
{
    if (!m_opened)
        return !m_failed;
    if (!m_file.flush())
        m_failed = true;
    return !m_failed;
}

void SampleTableFile::abandon()
{
    m_keep = true;
    m_file.abandon();
}
