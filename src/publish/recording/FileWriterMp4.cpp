#include "publish/recording/FileWriterMp4.h"

#include "core/AudioFrame.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/tables/StaticTables.h"
#include "publish/recording/BufferedFile.h"
#include "publish/recording/Mp4Recovery.h"
#include "publish/rtmp/RTMPWriterCommander.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr uint32_t kSizePlaceholder = 0xCCCCCCCC;
constexpr uint16_t kLanguageEnglish = 0x15C7;
constexpr int kCompressorNameBytes = 32;

// ES descriptor tags and object types of the esds box.
enum EsdsTag : uint8_t { EsDescriptor = 0x03, DecoderConfig = 0x04, DecoderSpecific = 0x05, SlConfig = 0x06 };
enum ObjectType : uint8_t { ObjectAac = 0x40, ObjectMp3 = 0x6B, ObjectUnspecified = 0xFF };
constexpr uint8_t kAudioStreamType = 0x15;

bool highBits(uint64_t v) { return (v >> 32) != 0; }

} // namespace

FileWriterMp4::FileWriterMp4() : m_block(kTableBlock), m_bytes(static_cast<size_t>(kTableBlock) * 8) {}

FileWriterMp4::~FileWriterMp4()
{
    // Given up without completing: its tables go with the tracks, so does their description.
    if (isOpen() && !m_resumed)
        std::remove(mp4recovery::descriptionPath(m_path).c_str());
}

void FileWriterMp4::describeTracks()
{
    if (m_resumed || !isOpen())
        return;
    writeDescription();
}

void FileWriterMp4::writeDescription()
{
    if (!mp4recovery::writeDescription(m_path, mp4recovery::describe(m_tracks, m_creationTime, m_name))) {
        if (!m_describeFailed)
            logf1("FileWriterMp4: Error. Can't write the track description beside %s; a crash would lose the file",
                  m_path);
        m_describeFailed = true;
    }
}

bool FileWriterMp4::Resume(const std::string& path, int64_t keepBytes, uint64_t creationTime,
                           std::vector<std::unique_ptr<FileWriterStream>> tracks)
{
    if (isOpen())
        Close();
    m_path = path;
    m_failure.clear();
    m_shortestDuration = -1;
    m_resumed = true;
    m_keepTablesOnFailure = true;
    m_tracks = std::move(tracks);
    for (TrackPatch& p : m_patches)
        p = TrackPatch();
    m_creationTime = creationTime;
    m_freePosition = kFreePosition;
    m_mdatPosition = kMdatPosition;
    m_out = makeOutput();
    if (!m_out->openExisting(path, std::max(keepBytes, kHeaderBytes))) {
        fail("Can't open file for completing " + path + ": " + m_out->errorText());
        m_out.reset();
        keepTables();
        return false;
    }
    return true;
}

// ---- primitives -------------------------------------------------------------------------

bool FileWriterMp4::putBytes(const void* data, size_t length) { return m_out && m_out->write(data, length); }
bool FileWriterMp4::put8(uint8_t v) { return putBytes(&v, 1); }
bool FileWriterMp4::put16(uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    return putBytes(b, 2);
}
bool FileWriterMp4::put24(uint32_t v)
{
    const uint8_t b[3] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return putBytes(b, 3);
}
bool FileWriterMp4::put32(uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return putBytes(b, 4);
}
bool FileWriterMp4::put64(uint64_t v) { return put32(uint32_t(v >> 32)) && put32(uint32_t(v)); }
bool FileWriterMp4::putZeros(size_t count)
{
    static const uint8_t zeros[64] = {};
    while (count > 0) {
        const size_t n = std::min(count, sizeof zeros);
        if (!putBytes(zeros, n))
            return false;
        count -= n;
    }
    return true;
}
bool FileWriterMp4::putMatrix()
{
    static const uint32_t matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t v : matrix)
        if (!put32(v))
            return false;
    return true;
}

bool FileWriterMp4::putVersionAndTimes(bool v1, uint32_t flags)
{
    // Creation and modification time are the same.
    return put8(v1 ? 1 : 0) && put24(flags) && putTime(m_creationTime, v1) && putTime(m_creationTime, v1);
}

int64_t FileWriterMp4::beginBox(const char* type)
{
    const int64_t start = m_out->position();
    put32(kSizePlaceholder);
    putBytes(type, 4);
    return start;
}

bool FileWriterMp4::patch32(int64_t at, uint32_t v)
{
    const int64_t back = m_out->position();
    return m_out->seek(at) && put32(v) && m_out->seek(back);
}

bool FileWriterMp4::patchTime(int64_t at, uint64_t v, bool v1)
{
    const int64_t back = m_out->position();
    return m_out->seek(at) && putTime(v, v1) && m_out->seek(back);
}

bool FileWriterMp4::endBox(int64_t start) { return patch32(start, uint32_t(m_out->position() - start)); }

bool FileWriterMp4::anyNeedsVersion1(uint64_t duration) const { return highBits(duration) || highBits(m_creationTime); }

// ---- open and close ---------------------------------------------------------------------

bool FileWriterMp4::Open(const std::string& path)
{
    if (isOpen())
        Close();
    m_resumed = false;
    // A recording whose last bytes did not reach the disk is completed from its tables.
    m_keepTablesOnFailure = true;
    m_describeFailed = false;
    m_keptSeconds = -1.0;
    if (path.empty())
        return false;
    m_creationTime = static_cast<uint64_t>(std::time(nullptr)) + kMacEpochOffset;
    // The description is there before the file: a crash at any moment leaves either no file
    // (the description then goes at the next start) or a file that is recognised as ours.
    m_path = path;
    writeDescription();
    const auto forgetDescription = [&path] { std::remove(mp4recovery::descriptionPath(path).c_str()); };
    if (!FileWriterBase::Open(path)) {
        forgetDescription();
        return false;
    }
    for (TrackPatch& p : m_patches)
        p = TrackPatch();
    // ftyp
    put32(32);
    putBytes("ftyp", 4);
    putBytes("isom", 4);
    put32(0x00000200);
    putBytes("isomavc1M4V mp42", 16);
    // free: the room a 64-bit mdat header needs
    m_freePosition = m_out->position();
    put32(16);
    putBytes("free", 4);
    putZeros(8);
    m_mdatPosition = m_out->position();
    put32(kSizePlaceholder);
    putBytes("mdat", 4);
    if (!checkFiles()) {
        m_out.reset();
        forgetDescription();
        return false;
    }
    // The header goes to disk at once: a crash before the first sample leaves a file that
    // is recognised as ours.
    m_out->flush();
    return true;
}

bool FileWriterMp4::patchMdat()
{
    const int64_t end = m_out->position();
    const int64_t size = end - m_mdatPosition;
    if (size <= kLargestPlainMdat)
        return patch32(m_mdatPosition, uint32_t(size));
    log("FileWriterMp4: Write 64bit 'mdat' atom, some players don't support it");
    // The free box shrinks to 8 bytes; the 16-byte mdat header starts right behind it and its
    // last 8 bytes cover the old 8-byte header, so no sample moves.
    const int64_t header = m_freePosition + 8;
    bool ok = m_out->seek(m_freePosition) && put32(8) && putBytes("free", 4) && put32(1) && putBytes("mdat", 4) &&
              put64(uint64_t(end - header));
    return m_out->seek(end) && ok;
}

bool FileWriterMp4::Close()
{
    if (!m_out)
        return true;
    if (m_shortestDuration < 0)
        finishTracks();
    // What was held for the moov is where it goes now.
    m_room.release();
    if (checkFiles()) {
        bool ok = patchMdat() && writeMoov();
        if (ok) {
            // The movie lasts as long as its video; a recording without video as its audio.
            bool video = false;
            for (const auto& track : m_tracks)
                video = video || (track->kind() == FileWriterStream::KindVideo && track->count() > 0 &&
                                  track->timescale() > 0);
            ok = patchTime(m_mvhdDurationPosition, uint64_t(video ? m_videoDuration : m_audioDuration), m_mvhdV1);
        }
        if (!ok)
            checkFiles();
        if (!ok && !failed())
            fail("Can't write the index of " + m_path);
    }
    if (failed() && !m_resumed)
        return completeWhatFitted();
    const std::string path = m_path;
    const bool whole = FileWriterBase::Close();
    if (!whole && !m_resumed)
        return completeWhatFitted(); // the last bytes did not reach the disk; the tables stayed
    if (whole)
        std::remove(mp4recovery::descriptionPath(path).c_str());
    return whole;
}

int64_t FileWriterMp4::closingBytes() const
{
    int64_t bytes = kMovieBoxBytes;
    for (const auto& track : m_tracks) {
        bytes += kTrackBoxBytes + (track->count() + 2) * kSampleIndexBytes;
        if (track->kind() == FileWriterStream::KindVideo)
            bytes += int64_t(static_cast<const FileWriterStreamVideo&>(*track).decoderConfig().size());
    }
    return bytes;
}

bool FileWriterMp4::completeWhatFitted()
{
    // What the disk took is handed over; what is still in a buffer (or was in the one that
    // failed) is dropped, so every file on disk is what was written, in order.
    if (m_out)
        m_out->flush();
    for (const auto& track : m_tracks)
        track->flushTables();
    if (m_out)
        m_out->abandon();
    m_out.reset();
    for (const auto& track : m_tracks)
        for (int t = 0; t < 4; ++t)
            if (SampleTableFile* table = track->table(static_cast<FileWriterStream::Table>(t)))
                table->abandon();
    deleteTracks();
    m_room.release();
    const mp4recovery::Result r = mp4recovery::recover(m_path);
    if (r.outcome == mp4recovery::Outcome::Recovered) {
        m_keptSeconds = r.seconds;
        logf3("FileWriterMp4: %s is completed with what reached the disk (%d samples, %.1f s)", m_path,
              int(r.samples), r.seconds);
    } else if (r.outcome == mp4recovery::Outcome::Failed) {
        logf2("FileWriterMp4: Error. %s cannot be completed (%s); its tables stay for the next start", m_path,
              r.why);
    } else {
        logf1("FileWriterMp4: %s held no sample on disk; it is removed", m_path);
    }
    return false;
}

// ---- moov -------------------------------------------------------------------------------

bool FileWriterMp4::writeMoov()
{
    const int64_t moov = beginBox("moov");
    const uint64_t shortest = uint64_t(std::max<int64_t>(m_shortestDuration, 0));
    m_mvhdV1 = anyNeedsVersion1(shortest);
    const int64_t mvhd = beginBox("mvhd");
    putVersionAndTimes(m_mvhdV1, 0);
    put32(uint32_t(m_timescale));
    m_mvhdDurationPosition = m_out->position();
    putTime(shortest, m_mvhdV1);
    put32(0x00010000);
    put16(0x0100);
    putZeros(10);
    putMatrix();
    putZeros(24);
    put32(uint32_t(m_tracks.size() + 1));
    bool ok = endBox(mvhd);
    for (const auto& track : m_tracks)
        if (track->count() > 0 && track->timescale() > 0 && track->index() >= 0 && track->index() < kMaxTracks)
            ok = writeTrak(*track) && ok;
    return endBox(moov) && ok && !m_out->failed();
}

bool FileWriterMp4::writeTrak(FileWriterStream& track)
{
    TrackPatch& patch = m_patches[track.index()];
    const bool video = track.kind() == FileWriterStream::KindVideo;
    const bool audio = track.kind() == FileWriterStream::KindAudio;
    const uint64_t total = uint64_t(track.totalDuration());
    const uint64_t media = total * uint64_t(m_timescale) / uint64_t(track.timescale());
    const int64_t offset = startOffset(track);
    const uint64_t shown = media + uint64_t(offset);

    const int64_t trak = beginBox("trak");
    const int64_t tkhd = beginBox("tkhd");
    patch.tkhdV1 = anyNeedsVersion1(shown);
    putVersionAndTimes(patch.tkhdV1, 0x000001);
    put32(uint32_t(track.index() + 1));
    put32(0);
    patch.tkhdDuration = m_out->position();
    putTime(shown, patch.tkhdV1);
    putZeros(8);
    put16(0);
    put16(0);
    put16(audio ? 0x0100 : 0);
    put16(0);
    putMatrix();
    if (video) {
        const auto& v = static_cast<const FileWriterStreamVideo&>(track);
        put32(uint32_t(v.width()) << 16);
        put32(uint32_t(v.height()) << 16);
    } else {
        put32(0);
        put32(0);
    }
    endBox(tkhd);
    writeEdits(track, offset, media);

    const int64_t mdia = beginBox("mdia");
    const int64_t mdhd = beginBox("mdhd");
    patch.mdhdV1 = anyNeedsVersion1(total);
    putVersionAndTimes(patch.mdhdV1, 0);
    patch.mdhdTimescale = m_out->position();
    put32(uint32_t(track.timescale()));
    patch.mdhdDuration = m_out->position();
    putTime(total, patch.mdhdV1);
    put16(kLanguageEnglish);
    put16(0);
    endBox(mdhd);

    const int64_t hdlr = beginBox("hdlr");
    put32(0);
    putBytes(audio ? "mhlr" : "\0\0\0\0", 4);
    putBytes(video ? "vide" : audio ? "soun" : "unkn", 4);
    putZeros(12);
    putBytes(track.name().c_str(), track.name().size() + 1);
    endBox(hdlr);

    const int64_t minf = beginBox("minf");
    if (video) {
        put32(20);
        putBytes("vmhd", 4);
        put32(0x000001);
        putZeros(8);
    } else {
        put32(16);
        putBytes("smhd", 4);
        putZeros(8);
    }
    // dinf > dref > "url ": the media is in this file.
    put32(36);
    putBytes("dinf", 4);
    put32(28);
    putBytes("dref", 4);
    put32(0);
    put32(1);
    put32(12);
    putBytes("url ", 4);
    put32(0x000001);

    const int64_t stbl = beginBox("stbl");
    bool ok = writeSampleEntry(track);
    ok = (video ? writeVideoSampleTables(track) : writeAudioSampleTables(track)) && ok;
    ok = endBox(stbl) && ok;
    ok = endBox(minf) && ok;
    ok = endBox(mdia) && ok;
    ok = endBox(trak) && ok;
    return ok && !m_out->failed();
}

bool FileWriterMp4::writeEdits(FileWriterStream& track, int64_t offset, uint64_t mediaDuration)
{
    TrackPatch& patch = m_patches[track.index()];
    patch.editDuration = 0;
    if (offset <= 0)
        return true;
    // An empty edit for the time before the track's first sample, then the whole media.
    patch.editV1 = anyNeedsVersion1(mediaDuration + uint64_t(offset));
    const int64_t edts = beginBox("edts");
    const int64_t elst = beginBox("elst");
    put8(patch.editV1 ? 1 : 0);
    put24(0);
    put32(2);
    putTime(uint64_t(offset), patch.editV1);
    putTime(patch.editV1 ? ~0ULL : 0xFFFFFFFFULL, patch.editV1);
    put32(0x00010000);
    patch.editDuration = m_out->position();
    putTime(mediaDuration, patch.editV1);
    putTime(0, patch.editV1);
    put32(0x00010000);
    endBox(elst);
    return endBox(edts);
}

bool FileWriterMp4::writeSampleEntry(FileWriterStream& track)
{
    const int64_t stsd = beginBox("stsd");
    put32(0);
    put32(1);
    if (track.kind() == FileWriterStream::KindVideo) {
        const auto& v = static_cast<const FileWriterStreamVideo&>(track);
        const int64_t avc1 = beginBox("avc1");
        putZeros(6);
        put16(1);
        put16(0);
        put16(0);
        putZeros(12);
        put16(uint16_t(v.width()));
        put16(uint16_t(v.height()));
        put32(0x00480000);
        put32(0x00480000);
        put32(0);
        put16(1);
        uint8_t compressor[kCompressorNameBytes] = {};
        const size_t n = std::min(m_name.size(), size_t(kCompressorNameBytes - 1));
        compressor[0] = uint8_t(n);
        std::memcpy(compressor + 1, m_name.data(), n);
        putBytes(compressor, sizeof compressor);
        put16(0x0018);
        put16(0xFFFF);
        const int64_t avcc = beginBox("avcC");
        putBytes(v.decoderConfig().data(), v.decoderConfig().size());
        endBox(avcc);
        std::string hex;
        char two[4];
        for (uint8_t b : v.decoderConfig()) {
            std::snprintf(two, sizeof two, "%.2x ", b);
            hex += two;
        }
        logf2("Mp4: avcc %d [%s]", int(v.decoderConfig().size()), hex);
        endBox(avc1);
    } else {
        const auto& a = static_cast<const FileWriterStreamAudio&>(track);
        const int64_t mp4a = beginBox("mp4a");
        putZeros(6);
        put16(1);
        put16(0);
        put16(0);
        put32(0);
        put16(uint16_t(a.channels()));
        put16(16);
        put16(0);
        put16(0);
        put32(uint32_t(a.sampleRate()) << 16);
        const bool aac = a.codec() == AudioFrame::Aac;
        const int64_t esds = beginBox("esds");
        put32(0);
        put8(EsDescriptor);
        put8(aac ? 25 : 21);
        put16(uint16_t(track.index() + 1));
        put8(0);
        put8(DecoderConfig);
        put8(aac ? 17 : 13);
        put8(aac ? ObjectAac : a.codec() == AudioFrame::Mp3 ? ObjectMp3 : ObjectUnspecified);
        put8(kAudioStreamType);
        put24(0);
        put32(uint32_t(a.bitrateKbps()) * 1000U);
        put32(0);
        if (aac) {
            put8(DecoderSpecific);
            put8(2);
            put16(aacAudioSpecificConfig(a.sampleRate(), a.channels()));
        }
        put8(SlConfig);
        put8(1);
        put8(2);
        endBox(esds);
        endBox(mp4a);
    }
    return endBox(stsd);
}

// ---- sample tables ----------------------------------------------------------------------

FileWriterMp4::FrameRateChoice FileWriterMp4::detectConstantFrameRate(const FileWriterStream& track)
{
    FrameRateChoice choice;
    const int64_t n = track.count();
    if (n == 0)
        return choice;
    const int64_t total = track.totalDuration();
    const int scale = track.timescale();
    const double average = double(total) / double(n);
    const int64_t nearest = static_cast<int64_t>(average + 0.5);
    const double rate = average > 0.0 ? scale / average : 0.0;
    logf4("Mp4: Average frame duration %.2f(%d)/%d (%.4f)", average, int(nearest), scale, rate);
    const double minDiff = std::fabs(double(track.minDuration() - nearest));
    const double maxDiff = std::fabs(double(track.maxDuration() - nearest));
    if (maxDiff > nearest * 0.001 || minDiff > nearest * 0.001) {
        logf4("Mp4: ConstantFrameRate fail: Bad frame duration min(%d) max(%d) min_diff(%.2f) max_diff(%.2f)",
              int(track.minDuration()), int(track.maxDuration()), minDiff, maxDiff);
        return choice;
    }
    const int64_t recalculated = n * nearest;
    const int64_t diff = recalculated > total ? recalculated - total : total - recalculated;
    if (diff > static_cast<int64_t>(scale * 0.002)) {
        logf3("Mp4: ConstantFrameRate fail: Bad total duration difference (%d) recalc(%d) diff(%d)", int(total),
              int(recalculated), int(diff));
        return choice;
    }
    choice.constant = true;
    const FrameRateMatch match = findStandardFrameRate(rate, 0.001);
    if (match.code != 0) {
        const tables::FrameRate& row = tables::kFrameRates[match.index];
        choice.timescale = row.numerator;
        choice.duration = row.denominator;
        choice.row = row.label;
        logf3("Mp4: Detected standard frame rate: %d/%d '%s'", choice.timescale, int(choice.duration), row.label);
    } else {
        choice.timescale = scale;
        choice.duration = nearest;
        logf3("Mp4: Detected custom frame rate: %.2f fps %d/%d", rate, scale, int(nearest));
    }
    return choice;
}

template <typename Adjust>
bool FileWriterMp4::writeRunLengthStts(FileWriterStream& track, Adjust adjust, uint64_t& sum)
{
    const int64_t stts = beginBox("stts");
    put32(0);
    const int64_t countAt = m_out->position();
    put32(0);
    uint32_t entries = 0;
    sum = 0;
    SampleTableFile* durations = track.table(FileWriterStream::Durations);
    const uint64_t n = durations ? durations->count() : 0;
    uint64_t index = 0;
    for (uint64_t first = 0; first < n; first += kTableBlock) {
        const size_t got = durations->read(first, kTableBlock, m_block.data());
        if (got == 0)
            break;
        uint32_t runCount = 0, runDelta = 0;
        for (size_t i = 0; i < got; ++i, ++index) {
            const uint64_t d = adjust(index, n, m_block[i]);
            sum += d;
            if (runCount > 0 && uint32_t(d) == runDelta && !highBits(d)) {
                ++runCount;
                continue;
            }
            if (runCount > 0) {
                put32(runCount);
                put32(runDelta);
                ++entries;
            }
            runCount = 1;
            runDelta = uint32_t(d);
        }
        if (runCount > 0) {
            put32(runCount);
            put32(runDelta);
            ++entries;
        }
    }
    bool ok = patch32(countAt, entries);
    return endBox(stts) && ok && !(durations && durations->failed());
}

bool FileWriterMp4::writeTableEntries(FileWriterStream& track, FileWriterStream::Table which, int bytesOut,
                                      uint64_t add)
{
    SampleTableFile* table = track.table(which);
    const uint64_t n = table ? table->count() : 0;
    for (uint64_t first = 0; first < n; first += kTableBlock) {
        const size_t got = table->read(first, kTableBlock, m_block.data());
        if (got == 0)
            return false;
        uint8_t* out = m_bytes.data();
        for (size_t i = 0; i < got; ++i) {
            const uint64_t v = m_block[i] + add;
            for (int b = bytesOut - 1; b >= 0; --b)
                *out++ = uint8_t(v >> (8 * b));
        }
        if (!putBytes(m_bytes.data(), size_t(out - m_bytes.data())))
            return false;
    }
    return !(table && table->failed());
}

bool FileWriterMp4::writeSyncSamples(FileWriterStream& track)
{
    const int64_t stss = beginBox("stss");
    put32(0);
    put32(uint32_t(track.tableCount(FileWriterStream::KeyFrames)));
    const bool ok = writeTableEntries(track, FileWriterStream::KeyFrames, 4, 1);
    return endBox(stss) && ok;
}

bool FileWriterMp4::writeSizes(FileWriterStream& track)
{
    const int64_t stsz = beginBox("stsz");
    put32(0);
    put32(0);
    put32(uint32_t(track.tableCount(FileWriterStream::Sizes)));
    const bool ok = writeTableEntries(track, FileWriterStream::Sizes, 4, 0);
    return endBox(stsz) && ok;
}

bool FileWriterMp4::writeOffsets(FileWriterStream& track)
{
    const bool wide = highBits(uint64_t(track.largestPosition()));
    const int64_t box = beginBox(wide ? "co64" : "stco");
    put32(0);
    put32(uint32_t(track.tableCount(FileWriterStream::Positions)));
    const bool ok = writeTableEntries(track, FileWriterStream::Positions, wide ? 8 : 4, 0);
    return endBox(box) && ok;
}

bool FileWriterMp4::writeCommonTables(FileWriterStream& track)
{
    // Every sample is its own chunk.
    put32(28);
    putBytes("stsc", 4);
    put32(0);
    put32(1);
    put32(1);
    put32(1);
    put32(1);
    bool ok = writeSizes(track);
    return writeOffsets(track) && ok;
}

bool FileWriterMp4::writeVideoSampleTables(FileWriterStream& track)
{
    const FrameRateChoice choice = detectConstantFrameRate(track);
    bool ok = true;
    if (choice.constant) {
        const uint64_t n = uint64_t(track.count());
        put32(24);
        putBytes("stts", 4);
        put32(0);
        put32(1);
        put32(uint32_t(n));
        put32(uint32_t(choice.duration));
        const uint64_t duration = n * uint64_t(choice.duration);
        const int64_t offset = startOffset(track); // before the time base changes
        ok = rewriteTrackDurations(track, duration, choice.timescale);
        track.setTimescale(choice.timescale);
        m_videoDuration = offset + int64_t(uint64_t(m_timescale) * duration / uint64_t(choice.timescale));
    } else {
        uint64_t sum = 0;
        ok = writeRunLengthStts(track, [](uint64_t, uint64_t, uint64_t d) { return d; }, sum);
    }
    ok = writeSyncSamples(track) && ok;
    return writeCommonTables(track) && ok;
}

bool FileWriterMp4::writeAudioSampleTables(FileWriterStream& track)
{
    const int64_t offset = startOffset(track);
    const int64_t shownEnd = std::max<int64_t>(m_shortestDuration - offset, 0);
    const uint64_t target = uint64_t(track.timescale()) * uint64_t(shownEnd) / uint64_t(m_timescale);
    uint64_t running = 0;
    auto clamp = [&running, target](uint64_t index, uint64_t n, uint64_t d) -> uint64_t {
        running += d;
        return running > target && index + 1 < n ? 10 : d;
    };
    uint64_t sum = 0;
    bool ok = writeRunLengthStts(track, clamp, sum);
    logf2("Mp4: new audio duration (%d) instead of (%d)", int(sum), int(track.totalDuration()));
    m_audioDuration = offset + int64_t(uint64_t(m_timescale) * sum / uint64_t(track.timescale()));
    ok = rewriteTrackDurations(track, sum, track.timescale()) && ok;
    return writeCommonTables(track) && ok;
}

bool FileWriterMp4::rewriteTrackDurations(FileWriterStream& track, uint64_t duration, int timescale)
{
    const TrackPatch& patch = m_patches[track.index()];
    const uint64_t media = uint64_t(m_timescale) * duration / uint64_t(timescale);
    bool ok = patchTime(patch.mdhdDuration, duration, patch.mdhdV1) && patch32(patch.mdhdTimescale, uint32_t(timescale)) &&
              patchTime(patch.tkhdDuration, media + uint64_t(startOffset(track)), patch.tkhdV1);
    if (patch.editDuration > 0)
        ok = patchTime(patch.editDuration, media, patch.editV1) && ok;
    return ok;
}
