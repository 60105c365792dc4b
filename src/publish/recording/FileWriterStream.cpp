#include "publish/recording/FileWriterStream.h"

#include "core/DebugLog.h"

#include <algorithm>

namespace {

struct TableShape {
    const char* suffix;
    int entryBytes;
};
// Indexed by FileWriterStream::Table.
constexpr TableShape kTables[4] = {
    {"_frameduration.hdr_tmp", 8},
    {"_keyframe.hdr_tmp", 4},
    {"_framesize.hdr_tmp", 4},
    {"_framepos.hdr_tmp", 8},
};

const char* kindName(int kind)
{
    switch (kind) {
    case FileWriterStream::KindVideo: return "Video";
    case FileWriterStream::KindAudio: return "Audio";
    default: return "";
    }
}

} // namespace

FileWriterStream::FileWriterStream(int kind) : m_kind(kind) {}

FileWriterStream::~FileWriterStream() = default;

std::string FileWriterStream::tablePath(Table table) const
{
    if (m_outputPath.empty())
        return {};
    return m_outputPath + "_" + std::to_string(m_index) + "_" + kindName(m_kind) + kTables[table].suffix;
}

void FileWriterStream::nameTables(const std::string& outputPath)
{
    m_outputPath = outputPath;
    for (int t = 0; t < 4; ++t)
        m_tables[t] = std::make_unique<SampleTableFile>(tablePath(static_cast<Table>(t)), kTables[t].entryBytes);
}

std::string FileWriterStream::tableError() const
{
    for (const auto& table : m_tables)
        if (table && table->failed())
            return table->errorText();
    return {};
}

bool FileWriterStream::WriteHeader(SampleRecord record)
{
    if (!m_holding) {
        m_firstTime = record.time;
        record.time = 0;
        m_held = record;
        m_holding = true;
        return true;
    }
    record.time -= m_firstTime;
    int64_t duration = record.time - m_held.time;
    if (duration <= 0) {
        logf1("FileWriterStream::WriteHeader: *** Frame Duration is negative %i", static_cast<int>(duration));
        duration = 1;
    }
    m_lastDuration = duration;
    m_held.duration = static_cast<int32_t>(duration);
    const bool ok = appendSample(m_held);
    m_held = record;
    return ok;
}

bool FileWriterStream::appendSample(SampleRecord& record)
{
    record.number = static_cast<uint32_t>(m_count);
    m_totalDuration += record.duration;
    if (m_minDuration < 0 || record.duration < m_minDuration)
        m_minDuration = record.duration;
    if (m_maxDuration < 0 || record.duration > m_maxDuration)
        m_maxDuration = record.duration;
    // Every table takes its entry even when an earlier one failed, so the others stay aligned
    // with the sample count as far as they can; the failure is reported all the same.
    auto append = [this](Table t, uint64_t v) { return m_tables[t] ? m_tables[t]->append(v) : false; };
    bool ok = append(Durations, static_cast<uint64_t>(static_cast<int64_t>(record.duration)));
    if (record.keyFrame)
        ok = append(KeyFrames, record.number) && ok;
    ok = append(Sizes, record.size) && ok;
    ok = append(Positions, static_cast<uint64_t>(record.position)) && ok;
    m_largestPosition = std::max(m_largestPosition, record.position);
    ++m_count;
    return ok;
}

bool FileWriterStream::flush()
{
    bool ok = true;
    if (m_holding) {
        m_held.duration = static_cast<int32_t>(m_count == 0 ? 0 : m_lastDuration);
        ok = appendSample(m_held);
        m_holding = false;
    }
    return flushTables() && ok;
}

bool FileWriterStream::flushTables()
{
    bool ok = true;
    for (const auto& table : m_tables)
        if (table && !table->flush())
            ok = false;
    return ok;
}

void FileWriterStream::restore(int64_t firstTime, int64_t totalDuration, int64_t minDuration, int64_t maxDuration,
                               int64_t count, int64_t largestPosition)
{
    m_holding = false;
    m_firstTime = firstTime;
    m_totalDuration = totalDuration;
    m_minDuration = minDuration;
    m_maxDuration = maxDuration;
    m_lastDuration = 0;
    m_count = count;
    m_largestPosition = largestPosition;
}

void FileWriterStreamVideo::setDecoderConfig(const uint8_t* bytes, size_t length)
{
    if (bytes && length > 0)
        m_decoderConfig.assign(bytes, bytes + length);
    else
        m_decoderConfig.clear();
}
