#include "publish/recording/Mp4Recovery.h"

#include "core/AudioFrame.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "publish/recording/FileWriterMp4.h"
#include "publish/recording/LocalFileInfo.h"
#include "publish/recording/RecordingName.h"
#include "publish/recording/SpareRoom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace mp4recovery {

namespace {

constexpr char kMagic[] = "strevix-recording";
constexpr int kVersion = 1;
constexpr int kMaxTimescale = 10'000'000;
constexpr int kMaxPictureSide = 16384;
constexpr size_t kMaxDecoderConfig = 4096;
constexpr size_t kMaxName = 255;
// A sample longer than this is taken for a damaged entry.
constexpr int64_t kMaxSampleSeconds = 60;
constexpr size_t kBlock = FileWriterMp4::kTableBlock;
// A description is written beside the old one under this suffix, then renamed over it.
constexpr char kReplacementSuffix[] = ".new";

std::string hex(const uint8_t* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out.empty() ? std::string("-") : out;
}

bool unhex(const std::string& text, size_t limit, std::vector<uint8_t>& out)
{
    out.clear();
    if (text == "-")
        return true;
    if (text.size() % 2 != 0 || text.size() / 2 > limit)
        return false;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = value(text[i]), lo = value(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

std::string hexText(const std::string& s) { return hex(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

struct Description {
    uint64_t creationTime = 0;
    std::string writerName;
    std::vector<std::unique_ptr<FileWriterStream>> tracks;
};

// False with why for anything that is not a description this program wrote.
bool parseDescription(const std::string& text, Description& d, std::string& why)
{
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line)) {
        why = "the track description is empty";
        return false;
    }
    {
        std::istringstream head(line);
        std::string magic;
        int version = 0;
        if (!(head >> magic >> version) || magic != kMagic || version != kVersion) {
            why = "the track description is not one this program writes";
            return false;
        }
    }
    bool seen[FileWriterMp4::kMaxTracks] = {};
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        std::istringstream row(line);
        std::string key;
        row >> key;
        std::vector<uint8_t> bytes;
        if (key == "created") {
            if (!(row >> d.creationTime)) {
                why = "the creation time is damaged";
                return false;
            }
        } else if (key == "writer") {
            std::string name;
            if (!(row >> name) || !unhex(name, kMaxName, bytes)) {
                why = "the writer name is damaged";
                return false;
            }
            d.writerName.assign(bytes.begin(), bytes.end());
        } else if (key == "track") {
            int index = -1, kind = 0, timescale = 0;
            long long firstTime = 0;
            std::string name;
            if (!(row >> index >> kind >> timescale >> firstTime >> name) || index < 0 ||
                index >= FileWriterMp4::kMaxTracks || seen[index] || timescale <= 0 || timescale > kMaxTimescale ||
                firstTime < 0 || !unhex(name, kMaxName, bytes)) {
                why = "a track line is damaged: " + line.substr(0, 80);
                return false;
            }
            seen[index] = true;
            const std::string trackName(bytes.begin(), bytes.end());
            std::unique_ptr<FileWriterStream> track;
            if (kind == FileWriterStream::KindVideo) {
                int width = 0, height = 0;
                std::string config;
                if (!(row >> width >> height >> config) || width < 0 || height < 0 || width > kMaxPictureSide ||
                    height > kMaxPictureSide || !unhex(config, kMaxDecoderConfig, bytes)) {
                    why = "the video track line is damaged";
                    return false;
                }
                auto video = std::make_unique<FileWriterStreamVideo>();
                video->setSize(width, height);
                video->setDecoderConfig(bytes.data(), bytes.size());
                track = std::move(video);
            } else if (kind == FileWriterStream::KindAudio) {
                int rate = 0, channels = 0, bitrate = 0, codec = 0;
                if (!(row >> rate >> channels >> bitrate >> codec) || rate <= 0 || rate > 384000 || channels <= 0 ||
                    channels > 8 || bitrate < 0 || bitrate > 100000 ||
                    (codec != AudioFrame::Aac && codec != AudioFrame::Mp3)) {
                    why = "the audio track line is damaged";
                    return false;
                }
                auto audio = std::make_unique<FileWriterStreamAudio>();
                audio->setFormat(rate, channels, bitrate, codec);
                track = std::move(audio);
            } else {
                why = "a track of unknown kind";
                return false;
            }
            track->setName(trackName);
            track->setTimescale(timescale);
            track->setIndex(index);
            track->restore(firstTime, 0, -1, -1, 0, 0);
            d.tracks.push_back(std::move(track));
        }
        // Lines of other keys are for later versions and pass.
    }
    return true;
}

bool readSmallFile(const std::string& path, size_t limit, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(limit + 1, '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<size_t>(in.gcount()));
    return out.size() <= limit;
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

enum class Head { NotOurs, Unfinished, Whole };

// What the first bytes of the file and the box behind its mdat say.
Head readHead(const std::string& path, uint64_t fileSize)
{
    std::ifstream in(path, std::ios::binary);
    uint8_t h[FileWriterMp4::kHeaderBytes];
    if (!in || fileSize < sizeof h || !in.read(reinterpret_cast<char*>(h), sizeof h))
        return Head::NotOurs;
    if (be32(h) != 32 || std::memcmp(h + 4, "ftyp", 4) != 0)
        return Head::NotOurs;
    uint64_t mdatEnd = 0;
    if (std::memcmp(h + 36, "free", 4) == 0 && be32(h + 32) == 16 && std::memcmp(h + 52, "mdat", 4) == 0) {
        mdatEnd = FileWriterMp4::kMdatPosition + be32(h + 48); // the placeholder points past the end
    } else if (std::memcmp(h + 36, "free", 4) == 0 && be32(h + 32) == 8 && be32(h + 40) == 1 &&
               std::memcmp(h + 44, "mdat", 4) == 0) {
        uint64_t large = 0;
        for (int i = 48; i < 56; ++i)
            large = large << 8 | h[i];
        mdatEnd = 40 + large;
    } else {
        return Head::NotOurs;
    }
    if (mdatEnd + 8 > fileSize)
        return Head::Unfinished;
    uint8_t next[8];
    in.seekg(static_cast<std::streamoff>(mdatEnd));
    if (in.read(reinterpret_cast<char*>(next), 8) && std::memcmp(next + 4, "moov", 4) == 0 &&
        mdatEnd + be32(next) <= fileSize)
        return Head::Whole;
    return Head::Unfinished;
}

// "<kMuxerNamePart>-YYYYMMDD-HHMMSS", then "_n" and "-n" suffixes, then ".mp4".
// claimed: the name its recorder holds (without the "-n" of a chunk).
bool hasMuxerNaming(const std::string& name, std::string* claimed = nullptr)
{
    const std::string prefix = std::string(kMuxerNamePart) + "-";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    size_t at = prefix.size();
    auto digits = [&](size_t count) {
        for (size_t i = 0; i < count; ++i, ++at)
            if (at >= name.size() || name[at] < '0' || name[at] > '9')
                return false;
        return true;
    };
    auto counter = [&](char mark) {
        if (at >= name.size() || name[at] != mark)
            return true;
        ++at;
        const size_t from = at;
        while (at < name.size() && name[at] >= '0' && name[at] <= '9')
            ++at;
        return at > from;
    };
    if (!digits(8) || at >= name.size() || name[at++] != '-' || !digits(6) || !counter('_'))
        return false;
    const size_t stem = at;
    if (!counter('-') || name.compare(at, std::string::npos, ".mp4") != 0)
        return false;
    if (claimed)
        *claimed = name.substr(0, stem) + ".mp4";
    return true;
}

// A header is a few kilobytes; a file larger than this holds more than a header.
constexpr uint64_t kMaxHeaderBytes = 1 << 20;

// Whether the bytes of a file hold no media: nothing, or an ftyp followed by nothing but moov,
// free and skip boxes (the last one possibly cut short) and, with emptyMdat, mdat boxes
// without a byte of payload in the file.
bool headerBoxesOnly(const std::string& bytes, bool emptyMdat)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint64_t size = bytes.size();
    uint64_t at = 0;
    while (at + 8 <= size) {
        uint64_t boxSize = be32(data + at);
        uint64_t header = 8;
        const std::string type(bytes, size_t(at) + 4, 4);
        if (at == 0 && type != "ftyp")
            return false;
        if (type != "ftyp" && type != "moov" && type != "free" && type != "skip" && !(emptyMdat && type == "mdat"))
            return false;
        if (boxSize == 1) {
            if (at + 16 > size)
                break; // cut short in its large size
            boxSize = 0;
            for (int i = 8; i < 16; ++i)
                boxSize = boxSize << 8 | data[at + i];
            header = 16;
            if (boxSize < 16)
                return false;
        } else if (boxSize == 0) {
            boxSize = size - at; // runs to the end of the file
        } else if (boxSize < 8) {
            return false;
        }
        const uint64_t end = boxSize >= size - at ? size : at + boxSize; // past the end: cut short
        if (type == "mdat" && end > at + header)
            return false; // a byte of media
        at = end;
    }
    return true;
}

// The same of a regular file, read whole as long as it is no larger than a header.
bool holdsHeaderBoxesOnly(const std::string& path, bool emptyMdat)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    const uint64_t size = fs::file_size(path, ec);
    if (ec || size > kMaxHeaderBytes)
        return false;
    std::string bytes;
    return readSmallFile(path, kMaxHeaderBytes, bytes) && bytes.size() == size && headerBoxesOnly(bytes, emptyMdat);
}

// Whether the description of a recording, or its replacement that a kill cut short, is there.
bool hasDescription(const std::string& mp4Path)
{
    std::error_code ec;
    const std::string description = descriptionPath(mp4Path);
    return fs::exists(description, ec) || fs::exists(description + kReplacementSuffix, ec);
}

void removeLeftovers(const std::string& mp4Path)
{
    for (int index = 0; index < FileWriterMp4::kMaxTracks; ++index)
        for (int kind : {FileWriterStream::KindVideo, FileWriterStream::KindAudio}) {
            FileWriterStream probe(kind);
            probe.setIndex(index);
            probe.nameTables(mp4Path);
            for (int t = 0; t < 4; ++t)
                std::remove(probe.tablePath(static_cast<FileWriterStream::Table>(t)).c_str());
        }
    std::remove(descriptionPath(mp4Path).c_str());
    std::remove((descriptionPath(mp4Path) + kReplacementSuffix).c_str());
    std::remove(SpareRoom::pathFor(mp4Path).c_str());
}

// Cuts a track's tables to the samples that the tables and the file agree on and sets its
// totals; the end of its last sample in the file.
int64_t checkTrack(FileWriterStream& track, uint64_t fileSize)
{
    using T = FileWriterStream;
    SampleTableFile* durations = track.table(T::Durations);
    SampleTableFile* sizes = track.table(T::Sizes);
    SampleTableFile* positions = track.table(T::Positions);
    SampleTableFile* keys = track.table(T::KeyFrames);
    for (SampleTableFile* t : {durations, sizes, positions, keys})
        t->adopt();
    const uint64_t listed = std::min({durations->count(), sizes->count(), positions->count()});
    const int64_t longest = int64_t(track.timescale()) * kMaxSampleSeconds;
    std::vector<uint64_t> d(kBlock), s(kBlock), p(kBlock);
    uint64_t good = 0;
    int64_t total = 0, minD = -1, maxD = -1, largest = 0, end = 0, previousEnd = FileWriterMp4::kHeaderBytes;
    bool stop = false;
    for (uint64_t first = 0; first < listed && !stop; first += kBlock) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock, listed - first));
        const size_t got = std::min({durations->read(first, want, d.data()), sizes->read(first, want, s.data()),
                                     positions->read(first, want, p.data())});
        stop = got < want;
        for (size_t i = 0; i < got; ++i) {
            const int64_t duration = static_cast<int64_t>(d[i]);
            const uint64_t size = s[i], position = p[i];
            // Samples of one track lie in the mdat in order, one behind the other.
            if (duration < 0 || duration > longest || size == 0 || position < uint64_t(previousEnd) ||
                size > fileSize || position > fileSize - size) {
                stop = true;
                break;
            }
            total += duration;
            minD = minD < 0 ? duration : std::min(minD, duration);
            maxD = std::max(maxD, duration);
            largest = int64_t(position);
            previousEnd = int64_t(position + size);
            end = previousEnd;
            ++good;
        }
    }
    uint64_t goodKeys = 0;
    if (good > 0) {
        std::vector<uint64_t> k(kBlock);
        uint64_t last = 0;
        bool stopKeys = false;
        for (uint64_t first = 0; first < keys->count() && !stopKeys; first += kBlock) {
            const size_t got = keys->read(first, kBlock, k.data());
            stopKeys = got == 0;
            for (size_t i = 0; i < got; ++i) {
                if (k[i] >= good || (goodKeys > 0 && k[i] <= last)) {
                    stopKeys = true;
                    break;
                }
                last = k[i];
                ++goodKeys;
            }
        }
    }
    for (SampleTableFile* t : {durations, sizes, positions})
        t->truncate(good);
    keys->truncate(goodKeys);
    track.restore(track.firstTime(), total, minD, maxD, int64_t(good), largest);
    return end;
}

} // namespace

std::string descriptionPath(const std::string& output) { return output + kDescriptionSuffix; }

std::string describe(const std::vector<std::unique_ptr<FileWriterStream>>& tracks, uint64_t creationTime,
                     const std::string& writerName)
{
    std::ostringstream out;
    out << kMagic << ' ' << kVersion << '\n';
    out << "created " << creationTime << '\n';
    out << "writer " << hexText(writerName) << '\n';
    for (const auto& track : tracks) {
        out << "track " << track->index() << ' ' << track->kind() << ' ' << track->timescale() << ' '
            << track->firstTime() << ' ' << hexText(track->name());
        if (track->kind() == FileWriterStream::KindVideo) {
            const auto& v = static_cast<const FileWriterStreamVideo&>(*track);
            out << ' ' << v.width() << ' ' << v.height() << ' '
                << hex(v.decoderConfig().data(), v.decoderConfig().size());
        } else if (track->kind() == FileWriterStream::KindAudio) {
            const auto& a = static_cast<const FileWriterStreamAudio&>(*track);
            out << ' ' << a.sampleRate() << ' ' << a.channels() << ' ' << a.bitrateKbps() << ' ' << a.codec();
        }
        out << '\n';
    }
    return out.str();
}

bool writeDescription(const std::string& output, const std::string& text)
{
    const std::string path = descriptionPath(output);
    const std::string temporary = path + kReplacementSuffix;
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool isEmptyMuxerLeftover(const std::string& path)
{
    return hasMuxerNaming(fs::path(path).filename().string()) && holdsHeaderBoxesOnly(path, false);
}

bool isEmptyChunkLeftover(const std::string& path)
{
    // With a description the completion decides.
    return isChunkFileName(fs::path(path).filename().string()) && !hasDescription(path) &&
           holdsHeaderBoxesOnly(path, true);
}

Result recover(const std::string& mp4Path)
{
    Result r;
    r.path = mp4Path;
    std::error_code ec;
    const bool described = hasDescription(mp4Path);
    // Only a file that is surely not there (not one that cannot be looked at) counts as absent.
    if (described && fs::symlink_status(mp4Path, ec).type() == fs::file_type::not_found) {
        // Killed after the description was written and before the file was created: nothing
        // was recorded.
        removeLeftovers(mp4Path);
        r.outcome = Outcome::NoFile;
        r.lost = !isChunkFileName(fs::path(mp4Path).filename().string());
        return r;
    }
    const uint64_t fileSize = fs::file_size(mp4Path, ec);
    if (ec) {
        r.why = "the recording is not there";
        return r;
    }
    const Head head = readHead(mp4Path, fileSize);
    if (head != Head::Whole && fileSize <= uint64_t(FileWriterMp4::kHeaderBytes) && described) {
        // Killed before a sample was on disk (the header, or the first description, being
        // written): nothing was recorded.
        std::remove(mp4Path.c_str());
        removeLeftovers(mp4Path);
        r.outcome = Outcome::Empty;
        r.lost = !isChunkFileName(fs::path(mp4Path).filename().string());
        return r;
    }
    if (head == Head::NotOurs) {
        r.why = "the file does not start as this program's recordings do";
        return r;
    }
    if (head == Head::Whole) {
        removeLeftovers(mp4Path);
        r.outcome = Outcome::AlreadyWhole;
        return r;
    }
    std::string text;
    if (!readSmallFile(descriptionPath(mp4Path), kMaxDescriptionBytes, text)) {
        r.why = "the track description is missing or too long";
        return r;
    }
    Description d;
    if (!parseDescription(text, d, r.why))
        return r;
    int64_t end = FileWriterMp4::kHeaderBytes;
    for (auto& track : d.tracks) {
        track->nameTables(mp4Path);
        end = std::max(end, checkTrack(*track, fileSize));
        r.samples += track->count();
    }
    if (r.samples == 0) {
        // Nothing the tables can show: killed before the first picture, or before the entries
        // of the first samples reached their tables. What the mdat holds then is less than the
        // last quarter second (the tables are handed over that often and at every key frame), with
        // no bounds a player could find: the file goes with its tables.
        std::remove(mp4Path.c_str());
        d.tracks.clear(); // the adopted tables go with their tracks
        removeLeftovers(mp4Path);
        r.outcome = Outcome::Empty;
        r.lost = !isChunkFileName(fs::path(mp4Path).filename().string());
        return r;
    }
    // The room the recorder held for the moov is given back: the moov goes there.
    std::remove(SpareRoom::pathFor(mp4Path).c_str());
    FileWriterMp4 writer;
    writer.setName(d.writerName.empty() ? std::string("Morvanti Mp4") : d.writerName);
    if (!writer.Resume(mp4Path, end, d.creationTime, std::move(d.tracks))) {
        r.why = writer.failure();
        return r;
    }
    writer.finishTracks();
    r.seconds = double(writer.shortestDuration()) / FileWriterBase::kMovieTimescale;
    const double video = double(writer.videoDuration()) / FileWriterBase::kMovieTimescale;
    if (!writer.Close()) {
        r.why = writer.failure();
        return r;
    }
    if (video > 0)
        r.seconds = video;
    std::remove(descriptionPath(mp4Path).c_str());
    std::remove((descriptionPath(mp4Path) + kReplacementSuffix).c_str());
    r.outcome = Outcome::Recovered;
    return r;
}

bool worthTelling(const Result& r)
{
    return r.outcome == Outcome::Recovered || r.outcome == Outcome::Failed || r.lost;
}

std::vector<Result> recoverFolder(const std::string& folder, int depth)
{
    std::vector<Result> out;
    std::error_code ec;
    const size_t suffix = sizeof kDescriptionSuffix - 1;
    std::vector<std::string> found;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it.depth() >= depth)
            it.disable_recursion_pending();
        std::string description = it->path().string();
        // A kill while the first description was written leaves its replacement only.
        const size_t replacement = sizeof kReplacementSuffix - 1;
        if (description.size() > replacement &&
            description.compare(description.size() - replacement, replacement, kReplacementSuffix) == 0)
            description.resize(description.size() - replacement);
        const std::string name = fs::path(description).filename().string();
        if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kDescriptionSuffix) != 0 ||
            !it->is_regular_file(ec))
            continue;
        const std::string mp4 = description.substr(0, description.size() - suffix);
        if (std::find(found.begin(), found.end(), mp4) == found.end())
            found.push_back(mp4);
    }
    for (const std::string& mp4 : found) {
        // Left to the recorder (of this studio or another) that writes it right now; the name
        // of one whose recorder died is held here until its file is complete.
        const auto name = RecordingName::takeBack(mp4);
        if (!name)
            continue;
        Result r = recover(mp4);
        switch (r.outcome) {
        case Outcome::Recovered:
            logf3("Mp4Recovery: Recovered the interrupted recording %s (%d samples, %.1f s)", mp4, int(r.samples),
                  r.seconds);
            break;
        case Outcome::AlreadyWhole:
            logf1("Mp4Recovery: %s was complete; its sample tables are removed", mp4);
            break;
        case Outcome::Empty:
            logf1("Mp4Recovery: The interrupted recording %s holds no sample; it is removed", mp4);
            break;
        case Outcome::NoFile:
            logf1("Mp4Recovery: The interrupted recording %s was never created; its sample tables are removed", mp4);
            break;
        case Outcome::Failed:
            logf2("Mp4Recovery: Error. The interrupted recording %s cannot be completed: %s", mp4, r.why);
            break;
        }
        out.push_back(std::move(r));
    }
    // The muxer library's recordings keep no tables: what it left before its first fragment
    // holds no media, and a player cannot open it. A chunk without a description held no
    // sample either (an earlier run was killed as it opened or dropped it).
    std::vector<std::pair<std::string, bool>> leftovers; // a muxer recording (true) or a chunk
    std::vector<std::string> locks; // the recordings named by lock files
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it.depth() >= depth)
            it.disable_recursion_pending();
        const std::string path = it->path().string();
        std::string locked;
        if (RecordingName::isLockFile(path, &locked))
            locks.push_back(locked);
        else if (isEmptyMuxerLeftover(path))
            leftovers.emplace_back(path, true);
        else if (isEmptyChunkLeftover(path))
            leftovers.emplace_back(path, false);
    }
    for (const auto& [path, whole] : leftovers) {
        // A muxer recording's chunks ("-n") go under the name of the whole.
        std::string claimed;
        if (!whole || !hasMuxerNaming(fs::path(path).filename().string(), &claimed))
            claimed = fs::path(path).filename().string();
        const auto name = RecordingName::takeBack((fs::path(path).parent_path() / claimed).string());
        if (!name)
            continue;
        Result r;
        r.path = path;
        if (std::remove(path.c_str()) == 0) {
            logf2("Mp4Recovery: Removed %s, %s (it held no media)", path,
                  whole ? "a recording interrupted before its first pictures"
                        : "a chunk interrupted as it was opened or dropped");
            r.outcome = Outcome::Empty;
            r.lost = whole;
        } else {
            r.why = "the empty file cannot be removed";
            logf2("Mp4Recovery: Error. The empty interrupted recording %s cannot be removed: %s", path, r.why);
        }
        out.push_back(std::move(r));
    }
    // What is left of a holder that died between taking a name and writing its file, or after
    // closing it: the lock goes with the name taken back.
    for (const std::string& recording : locks)
        RecordingName::takeBack(recording);
    return out;
}

} // namespace mp4recovery
