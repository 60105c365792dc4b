// The chunk publication: its texts, the playlists over converted chunks (live window,
// archive, sequence numbers), chunks that could not be converted, and the top folder that
// the stages of every stream level share.
#include "publish/recording/ChunkExport.h"

#include "tests/core/settings/SettingsTestSupport.h"
#include "tools/rtmp/Subprocess.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Copies the chunk to its transport stream, or fails for the chunks named in `broken`.
class CopyingConverter : public ChunkConverter {
public:
    bool convert(const std::string& mp4, const std::string& ts, double startMs, std::string& why) override
    {
        starts.push_back(startMs);
        if (broken.count(fs::path(mp4).stem().string()) || !fs::exists(mp4)) {
            why = "broken";
            return false;
        }
        fs::create_directories(fs::path(ts).parent_path());
        fs::copy_file(mp4, ts, fs::copy_options::overwrite_existing);
        return true;
    }
    std::set<std::string> broken;
    std::vector<double> starts;
};

std::string read(const std::string& path) { return rtmptest::readFile(path); }

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

// The chunk names a media playlist lists, in order, and its sequence header.
struct Listing {
    long sequence = -1;
    std::vector<std::string> chunks;
    bool ended = false;
};
Listing listing(const std::string& text)
{
    Listing l;
    for (const std::string& line : lines(text)) {
        if (line.rfind("#EXT-X-MEDIA-SEQUENCE:", 0) == 0)
            l.sequence = std::stol(line.substr(22));
        else if (line == "#EXT-X-ENDLIST")
            l.ended = true;
        else if (!line.empty() && line[0] != '#')
            l.chunks.push_back(fs::path(line).stem().string());
    }
    return l;
}

class Export : public ::testing::Test {
protected:
    Export() : exporter(converter, ChunkUploadQueue::shared())
    {
        setup.recordingFolder = folder.path() + "show";
        setup.topFolder = folder.path();
        setup.streamName = "show";
        setup.urlPrefix = "http://example.test/vod/";
        setup.keyFrameInterval = 60;
        setup.frameRate = 30;
        setup.width = 640;
        setup.height = 360;
        setup.audioBitrate = 64;
        setup.videoBitrate = 936;
        fs::create_directories(setup.recordingFolder + "/mp4");
    }
    // Makes chunk n's MP4 file and exports it.
    std::string chunk(int n, bool final = false)
    {
        const std::string base = "0000" + std::to_string(n) + "_show";
        const std::string mp4 = setup.recordingFolder + "/mp4/" + base + ".mp4";
        std::ofstream(mp4) << "chunk " << n;
        exporter.finishChunk(mp4, base, n * 2000.0, final);
        return base;
    }
    std::string file(const std::string& name) const { return read(setup.recordingFolder + "/" + name); }

    TempFolder folder;
    CopyingConverter converter;
    ChunkExport exporter;
    ChunkExport::Setup setup;
};

} // namespace

TEST(ChunkTexts, TargetDurationIsTheChunkLengthInWholeSeconds)
{
    struct Case {
        int interval;
        double rate;
        int seconds;
    } const cases[] = {{60, 30, 2}, {50, 30, 2}, {45, 25, 2}, {30, 30, 1}, {15, 30, 1}, {60, 29.97, 2}, {60, 0.4, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(chunktexts::targetDuration(c.interval, c.rate), c.seconds) << c.interval << " at " << c.rate;
}

TEST(ChunkTexts, PagesAreTheFixedTestPages)
{
    const std::string head = "<!DOCTYPE html>\n<html>\n <head>\n  <title>Video TS test</title>\n </head>\n <body>\n";
    const std::string video = "  <video id=\"movie\" autoplay=\"true\" preload controls> <source src=\"";
    EXPECT_EQ(chunktexts::recordingPage(false), head + video + "live.m3u8\" /> NO HTML5 </video> </body>\n</html>");
    EXPECT_EQ(chunktexts::recordingPage(true), head + video + "archive.m3u8\" /> NO HTML5 </video>  </body>\n</html>");
    EXPECT_EQ(chunktexts::topPage(false), head + video + "live.m3u8\" /> NO HTML5 </video>\n </body>\n</html>");
}

TEST(ChunkTexts, OutsideNamesAreEncodedWhereTheyArePlaced)
{
    // A stream name with URL, XML and line-break characters.
    const std::string name = "a b&\"<x>\nc";
    const std::string url = chunktexts::chunkUrl(chunktexts::urlBase("http://h/v/", "me", true), name, "00001_" + name);
    EXPECT_EQ(url, "http://h/v/me/a%20b%26%22%3Cx%3E%0Ac/ts/00001_a%20b%26%22%3Cx%3E%0Ac.ts");
    EXPECT_EQ(chunktexts::urlPrefix("http://h/\r\n#EXT-X-ENDLIST\n"), "http://h/#EXT-X-ENDLIST");
    const std::string f4m = chunktexts::recordingManifest(2, "http://h/?a=1&b=2/", name, "c\"1", 1000, 640, 360);
    EXPECT_NE(f4m.find("<baseURL>http://h/?a=1&amp;b=2/a%20b%26%22%3Cx%3E%0Ac/mp4</baseURL>"), std::string::npos) << f4m;
    EXPECT_NE(f4m.find("<media url=\"/c%221.mp4\" bitrate=\"1000\" width=\"640\" height=\"360\" />"), std::string::npos)
        << f4m;
}

TEST(ChunkTexts, CodecsComeFromTheDecoderConfiguration)
{
    EXPECT_EQ(chunktexts::codecs({1, 0x64, 0x00, 0x1f, 0xff}, false), "avc1.64001F,mp4a.40.2");
    EXPECT_EQ(chunktexts::codecs({1, 0x4d, 0x40, 0x1e}, true), "avc1.4D401E,mp4a.40.34");
    EXPECT_EQ(chunktexts::codecs({1, 0x42}, false), "") << "too short a record says nothing";
    EXPECT_EQ(chunktexts::codecs({}, false), "");
}

TEST(ChunkTexts, MasterPlaylistListsTheLevelsInOrder)
{
    std::vector<chunktexts::StreamLevel> levels(3);
    const char* names[] = {"low", "mid", "high"};
    for (int i = 0; i < 3; ++i) {
        levels[i].width = 320 * (i + 1);
        levels[i].height = 180 * (i + 1);
        levels[i].audioBitrate = 64;
        levels[i].videoBitrate = 500 * (i + 1);
        levels[i].streamName = names[i];
        levels[i].codecs = i == 1 ? "" : "avc1.64001F,mp4a.40.2";
    }
    EXPECT_EQ(chunktexts::masterPlaylist("http://h/me/", levels, true),
              "#EXTM3U\n"
              "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=564000,CODECS=\"avc1.64001F,mp4a.40.2\",RESOLUTION=320x180\n"
              "http://h/me/low/archive.m3u8\n"
              "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=1064000,RESOLUTION=640x360\n"
              "http://h/me/mid/archive.m3u8\n"
              "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=1564000,CODECS=\"avc1.64001F,mp4a.40.2\",RESOLUTION=960x540\n"
              "http://h/me/high/archive.m3u8\n");
}

TEST(ChunkTexts, LevelsWithoutAStreamNameAreLeftOutOfTheMasterAndTheManifest)
{
    // A level that has not started yet has no folder to point at.
    std::vector<chunktexts::StreamLevel> levels(2);
    levels[1].streamName = "hd";
    levels[1].chunkName = "00001_hd";
    EXPECT_EQ(chunktexts::masterPlaylist("", levels, false),
              "#EXTM3U\n#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=0,RESOLUTION=0x0\nhd/live.m3u8\n");
    const std::string f4m = chunktexts::topManifest(2, "", levels);
    EXPECT_NE(f4m.find("<media url=\"hd/mp4/00001_hd.mp4\""), std::string::npos) << f4m;
    EXPECT_EQ(f4m.find("<media url=\"/"), std::string::npos) << f4m;
}

// The addresses a recording's playlists and manifests give, resolved as a player resolves them
// (HLS: against the playlist's own address; HDS: baseURL joined with the media url), read from
// the upload server that holds the same tree as the save folder; with no TsUrlString they are
// relative, so the same resolution holds on the disk.
struct AddressCase {
    const char* name;
    bool multiStream;
    const char* prefix; // the TsUrlString's folder on the server; null: no TsUrlString
};
class Addresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Addresses, EveryAddressResolvesToTheFileItNames)
{
    const AddressCase& c = GetParam();
    const std::string server = "http://upload.test/";
    TempFolder folder;
    const std::string save = folder.path() + "videos";
    const std::string top = c.multiStream ? save + "/me_multibitrate" : save;
    std::vector<chunktexts::StreamLevel> levels(c.multiStream ? 3 : 1);
    const char* names[] = {"me0001-mobile_564", "me0001-normal_1064", "me0001-high_1564"};
    for (size_t i = 0; i < levels.size(); ++i) {
        levels[i].width = 320 * int(i + 1);
        levels[i].height = 180 * int(i + 1);
        levels[i].streamName = names[i];
        levels[i].chunkName = "00003_" + levels[i].streamName;
    }
    CopyingConverter converter;
    for (const chunktexts::StreamLevel& level : levels) {
        ChunkExport e(converter, ChunkUploadQueue::shared());
        ChunkExport::Setup s;
        s.multiStream = c.multiStream;
        s.userFolder = "me_multibitrate";
        s.streamName = level.streamName;
        s.topFolder = top;
        s.recordingFolder = top + "/" + level.streamName;
        s.urlPrefix = c.prefix ? server + c.prefix : std::string();
        s.streamLevels = [&levels] { return levels; };
        fs::create_directories(s.recordingFolder + "/mp4");
        e.start(s);
        for (int n = 1; n <= 3; ++n) {
            const std::string base = "0000" + std::to_string(n) + "_" + s.streamName;
            std::ofstream(s.recordingFolder + "/mp4/" + base + ".mp4") << n;
            e.finishChunk(s.recordingFolder + "/mp4/" + base + ".mp4", base, n * 2000.0, n == 3);
        }
    }
    // A TsUrlString names the server's root; here it is the server itself or a folder on it.
    const std::string root = server + (c.prefix ? c.prefix : "");
    auto onServer = [&](const std::string& path) {
        return QUrl(QString::fromStdString(root + fs::relative(path, save).generic_string()));
    };
    auto check = [&](const std::string& holder, const QUrl& address, const std::string& line) {
        const std::string text = address.toString().toStdString();
        ASSERT_EQ(text.rfind(root, 0), 0u) << holder << ": " << line << " leaves the tree: " << text;
        const std::string local = save + "/" + address.path(QUrl::FullyDecoded).toStdString().substr(
                                                   QUrl(QString::fromStdString(root)).path().size());
        EXPECT_TRUE(fs::is_regular_file(local)) << holder << ": " << line << " -> " << local;
        if (c.prefix)
            return;
        const QUrl relative(QString::fromStdString(line));
        ASSERT_TRUE(relative.isRelative() && line[0] != '/') << holder << ": without a TsUrlString every address is relative: " << line;
        const QUrl onDisk = QUrl::fromLocalFile(QString::fromStdString(holder)).resolved(relative);
        EXPECT_TRUE(fs::is_regular_file(onDisk.toLocalFile().toStdString())) << holder << ": " << line;
    };
    std::vector<std::string> playlists, manifests;
    for (const auto& e : fs::recursive_directory_iterator(save))
        if (e.path().extension() == ".m3u8")
            playlists.push_back(e.path().string());
        else if (e.path().extension() == ".f4m")
            manifests.push_back(e.path().string());
    EXPECT_EQ(playlists.size(), c.multiStream ? 8u : 2u);
    EXPECT_EQ(manifests.size(), c.multiStream ? 4u : 1u);
    int entries = 0;
    for (const std::string& p : playlists)
        for (const std::string& line : lines(read(p)))
            if (!line.empty() && line[0] != '#') {
                check(p, onServer(p).resolved(QUrl(QString::fromStdString(line))), line);
                ++entries;
            }
    EXPECT_EQ(entries, c.multiStream ? 3 * 3 * 2 + 3 * 2 : 3 * 2);
    const std::regex baseUrl("<baseURL>([^<]*)</baseURL>"), media("<media url=\"([^\"]*)\"");
    for (const std::string& m : manifests) {
        const std::string text = read(m);
        std::smatch b;
        const std::string base = std::regex_search(text, b, baseUrl) ? b[1].str() : std::string();
        EXPECT_EQ(base.empty(), fs::path(m).parent_path() == fs::path(top) && c.multiStream) << m;
        int listed = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), media); it != std::sregex_iterator(); ++it) {
            const std::string address = base + (*it)[1].str();
            check(m, onServer(m).resolved(QUrl(QString::fromStdString(address))), address);
            ++listed;
        }
        EXPECT_EQ(listed, fs::path(m).parent_path() == fs::path(top) && c.multiStream ? 3 : 1) << m;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Addresses,
                         ::testing::Values(AddressCase{"SingleRelative", false, nullptr},
                                           AddressCase{"MultiRelative", true, nullptr},
                                           AddressCase{"SingleAtTheServerRoot", false, ""},
                                           AddressCase{"MultiInAServerFolder", true, "vod/"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Export, LiveWindowAndArchiveFollowTheConvertedChunks)
{
    exporter.start(setup);
    std::vector<std::string> names;
    long lastSequence = 0;
    for (int n = 1; n <= 7; ++n) {
        names.push_back(chunk(n));
        // Every reload of the live playlist: its first entry carries the sequence number, and
        // a chunk keeps its number from one reload to the next.
        const Listing live = listing(file("live.m3u8"));
        ASSERT_EQ(live.chunks.back(), names.back());
        EXPECT_GE(live.sequence, lastSequence);
        EXPECT_EQ(live.sequence + long(live.chunks.size()) - 1, n) << "the newest chunk is number " << n;
        lastSequence = live.sequence;
    }
    const Listing live = listing(file("live.m3u8"));
    EXPECT_EQ(live.sequence, 2) << "chunks 2 to 7 are listed, so the first listed is number 2";
    EXPECT_EQ(live.chunks, std::vector<std::string>(names.begin() + 1, names.end()));
    EXPECT_FALSE(live.ended);
    Listing archive = listing(file("archive.m3u8"));
    EXPECT_EQ(archive.sequence, 1);
    EXPECT_EQ(archive.chunks, names);
    EXPECT_FALSE(archive.ended);
    EXPECT_EQ(lines(file("live.m3u8"))[2], "#EXT-X-TARGETDURATION:2");
    EXPECT_EQ(lines(file("live.m3u8"))[4], "#EXTINF:2, ");
    EXPECT_EQ(lines(file("live.m3u8"))[5], "http://example.test/vod/show/ts/" + names[1] + ".ts");

    const std::string manifest = file("live.f4m");
    names.push_back(chunk(8, true));
    archive = listing(file("archive.m3u8"));
    EXPECT_TRUE(archive.ended) << "the stop ends the archive";
    EXPECT_EQ(archive.chunks.size(), 8u);
    EXPECT_EQ(file("archive.m3u8").substr(file("archive.m3u8").size() - 14), "#EXT-X-ENDLIST");
    EXPECT_EQ(listing(file("live.m3u8")).chunks.back(), names.back()) << "the stop's chunk is listed live too";
    EXPECT_EQ(file("live.f4m"), manifest) << "the stop writes no manifest";
    EXPECT_NE(manifest.find("<media url=\"/" + names[6] + ".mp4\" bitrate=\"1000\""), std::string::npos) << manifest;
    EXPECT_EQ(converter.starts[3], 8000.0) << "the converter is told where each chunk starts";

    // A new broadcast starts its playlists afresh.
    exporter.start(setup);
    chunk(1);
    EXPECT_EQ(listing(file("archive.m3u8")).chunks.size(), 1u);
    EXPECT_EQ(listing(file("live.m3u8")).sequence, 1);
}

TEST_F(Export, ChunksThatWereNotConvertedAreNotListed)
{
    exporter.start(setup);
    converter.broken = {"00002_show"};
    chunk(1);
    chunk(2);
    chunk(3);
    exporter.finishChunk("", "00004_show", 8000, false); // a chunk whose file was never made
    const Listing archive = listing(file("archive.m3u8"));
    EXPECT_EQ(archive.chunks, (std::vector<std::string>{"00001_show", "00003_show"}));
    EXPECT_EQ(listing(file("live.m3u8")).sequence, 1) << "the listed chunks are numbered without gaps";
    EXPECT_EQ(exporter.listedChunks(), 2);
    EXPECT_EQ(exporter.failedChunks(), 1);
    EXPECT_FALSE(fs::exists(setup.recordingFolder + "/ts/00002_show.ts"));
    EXPECT_NE(file("live.f4m").find("00003_show.mp4"), std::string::npos) << "the manifest names a listed chunk";

    // A last chunk that fails at the stop still ends the archive.
    converter.broken.insert("00005_show");
    chunk(5, true);
    EXPECT_TRUE(listing(file("archive.m3u8")).ended);
    EXPECT_EQ(listing(file("archive.m3u8")).chunks.size(), 2u);
}

TEST_F(Export, NoPlaylistsOrPagesBeforeAChunkIsConverted)
{
    exporter.start(setup);
    converter.broken = {"00001_show"};
    chunk(1, true);
    for (const char* name : {"live.m3u8", "archive.m3u8", "viewer.html", "archive.html", "live.f4m"})
        EXPECT_FALSE(fs::exists(setup.recordingFolder + "/" + name)) << name;
}

TEST_F(Export, WithoutAStreamNameTheChunksAreUnderTs)
{
    setup.streamName.clear();
    exporter.start(setup);
    chunk(1);
    EXPECT_EQ(exporter.remoteFolder(), "/");
    EXPECT_EQ(lines(file("live.m3u8"))[5], "http://example.test/vod/ts/00001_show.ts");
    EXPECT_EQ(file("viewer.html"), chunktexts::recordingPage(false));
    EXPECT_EQ(file("archive.html"), chunktexts::recordingPage(true));
}

TEST_F(Export, StreamLevelsShareTheTopFolder)
{
    // Two stream levels of one multi-stream level, each with its own export, cut chunks at the
    // same moments on their own threads; the top folder's files stay whole.
    std::vector<chunktexts::StreamLevel> levels(2);
    for (int i = 0; i < 2; ++i) {
        levels[i].width = 640 * (i + 1);
        levels[i].height = 360 * (i + 1);
        levels[i].audioBitrate = 64;
        levels[i].videoBitrate = 1000 * (i + 1);
        levels[i].streamName = i == 0 ? "sd" : "hd";
        levels[i].chunkName = "00001_" + levels[i].streamName;
    }
    ChunkExport::setLevelCodecs(7, "avc1.42C01E,mp4a.40.2");
    EXPECT_EQ(ChunkExport::levelCodecs(7), "avc1.42C01E,mp4a.40.2");
    auto run = [&](int i) {
        CopyingConverter converter;
        ChunkExport e(converter, ChunkUploadQueue::shared());
        ChunkExport::Setup s = setup;
        s.multiStream = true;
        s.userFolder = "me";
        s.streamName = levels[i].streamName;
        s.recordingFolder = folder.path() + s.streamName;
        s.streamLevels = [&levels] { return levels; };
        fs::create_directories(s.recordingFolder + "/mp4");
        e.start(s);
        for (int n = 1; n <= 30; ++n) {
            const std::string base = std::to_string(10000 + n).replace(0, 1, "0") + "_" + s.streamName;
            const std::string mp4 = s.recordingFolder + "/mp4/" + base + ".mp4";
            std::ofstream(mp4) << n;
            e.finishChunk(mp4, base, n * 2000.0, false);
        }
        EXPECT_EQ(e.remoteFolder(), "/me/" + s.streamName);
        const auto live = lines(read(s.recordingFolder + "/live.m3u8"));
        EXPECT_EQ(live[live.size() - 2],
                  "http://example.test/vod/me/" + s.streamName + "/ts/00030_" + s.streamName + ".ts");
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    const std::string master = read(folder.path() + "live.m3u8");
    EXPECT_EQ(master, chunktexts::masterPlaylist("http://example.test/vod/me/", levels, false));
    EXPECT_EQ(read(folder.path() + "archive.m3u8"), chunktexts::masterPlaylist("http://example.test/vod/me/", levels, true));
    EXPECT_EQ(read(folder.path() + "live.f4m"), chunktexts::topManifest(2, "http://example.test/vod/me/", levels));
    EXPECT_EQ(read(folder.path() + "viewer.html"), chunktexts::topPage(false));
    for (const auto& e : fs::directory_iterator(folder.path()))
        EXPECT_FALSE(e.path().filename().string().find(".tmp") != std::string::npos ||
                     e.path().filename().string().find("~") != std::string::npos)
            << "no partial file is left: " << e.path();
}
