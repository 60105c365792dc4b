#pragma once
// A chunk-exported show as its viewers meet it: each playlist played to its end by ffmpeg and
// ffprobe, and the tree the upload service received, rebuilt where each file's remote folder
// puts it, to be served and compared with the recording's tree on the disk.
#include "tools/rtmp/Subprocess.h"
#include "tools/upload/UploadService.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace chunkplayback {

struct Playback {
    std::string input; // a playlist's path or URL
    bool live;         // a live window, without an end mark
    int variants;      // the streams a master playlist offers; 1 for a level's own
};

// Plays a playlist to its end as a viewer would: ffmpeg decodes it without one complaint, and
// ffprobe reads `pictures` pictures from each of its variants (-1: as many from each as from
// the first). A live playlist is read from its first entry and given up once a reload brings
// nothing new. work: a folder of this playback's own.
inline void playsToTheEnd(const Playback& p, int pictures, const std::string& work)
{
    SCOPED_TRACE(p.input);
    auto run = [&](const std::vector<std::string>& argv, int& rc) {
        rc = rtmptest::run(argv, work + "/out.txt", work + "/err.txt");
        return rtmptest::readFile(work + "/out.txt") + rtmptest::readFile(work + "/err.txt");
    };
    std::vector<std::string> options = {"-protocol_whitelist", "file,http,tcp,crypto,data"};
    if (p.live)
        options.insert(options.end(), {"-live_start_index", "0", "-m3u8_hold_counters", "1"});
    std::vector<std::string> play = {"ffmpeg", "-v", "error", "-nostdin"};
    play.insert(play.end(), options.begin(), options.end());
    play.insert(play.end(), {"-i", p.input, "-map", "0", "-f", "null", "-"});
    int rc = -1;
    const std::string said = run(play, rc);
    EXPECT_EQ(rc, 0) << said;
    EXPECT_EQ(said, "");
    std::vector<std::string> probe = {"ffprobe", "-v", "error"};
    probe.insert(probe.end(), options.begin(), options.end());
    probe.insert(probe.end(), {"-count_packets", "-select_streams", "v", "-show_entries", "stream=nb_read_packets",
                               "-of", "json", p.input});
    const std::string counted = run(probe, rc);
    EXPECT_EQ(rc, 0) << counted;
    const QJsonArray streams = QJsonDocument::fromJson(QByteArray::fromStdString(counted)).object()["streams"].toArray();
    EXPECT_EQ(streams.size(), p.variants) << counted;
    std::string expected = pictures >= 0 ? std::to_string(pictures) : std::string();
    for (const QJsonValue& stream : streams) {
        const std::string read = stream.toObject()["nb_read_packets"].toString().toStdString();
        if (expected.empty())
            expected = read;
        EXPECT_EQ(read, expected) << "every picture of every variant: " << counted;
    }
    EXPECT_GT(std::atoi(expected.c_str()), 0) << counted;
}

// All at once, each in a folder of its own under work: a live playlist is given up only after
// a reload's wait.
inline void allPlayToTheEnd(const std::vector<Playback>& all, int pictures, const std::string& work)
{
    std::vector<std::thread> players;
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string own = work + "/play" + std::to_string(i);
        std::filesystem::create_directories(own);
        players.emplace_back([&all, i, own, pictures] { playsToTheEnd(all[i], pictures, own); });
    }
    for (std::thread& t : players)
        t.join();
}

// The playlists of a show: each level's archive and live window (levelFolders) and, with a top
// folder (a multi-stream level), the master playlists over its levels, each read from the disk
// and from the web server that holds the uploaded tree (web: the URL of a path relative to save).
inline std::vector<Playback> showPlaylists(const std::string& save, const std::vector<std::string>& levelFolders,
                                           const std::string& top,
                                           const std::function<std::string(const std::string&)>& web)
{
    std::vector<Playback> all;
    auto both = [&](const std::string& folder, int variants) {
        for (const char* name : {"archive.m3u8", "live.m3u8"}) {
            const bool live = std::string(name) == "live.m3u8";
            all.push_back({folder + "/" + name, live, variants});
            all.push_back({web(std::filesystem::relative(folder, save).generic_string() + "/" + name), live, variants});
        }
    };
    for (const std::string& folder : levelFolders)
        both(folder, 1);
    if (!top.empty())
        both(top, int(levelFolders.size()));
    return all;
}

// The chunk files an HDS manifest names, as paths beside it (its baseURL joined with each
// media url, relative to the manifest's folder).
inline std::vector<std::string> manifestChunks(const std::string& manifest)
{
    const std::string text = rtmptest::readFile(manifest);
    const std::regex baseUrl("<baseURL>([^<]*)</baseURL>"), media("<media url=\"([^\"]*)\"");
    std::smatch b;
    const std::string base = std::regex_search(text, b, baseUrl) ? b[1].str() : std::string();
    const std::string folder = std::filesystem::path(manifest).parent_path().string();
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), media); it != std::sregex_iterator(); ++it)
        out.push_back(folder + "/" + base + (*it)[1].str());
    return out;
}

// Puts every file the upload service received where its remote folder says, the newest copy
// of a file over the older ones: the tree a web server behind the service would hold.
inline void receivedTree(const uploadtest::UploadService& service, const std::string& tree)
{
    for (int n = 1; n <= service.posts(); ++n) {
        const QJsonObject post = service.post(n);
        const std::string remote = post["fields"].toObject()["ts_folder"].toString().toStdString();
        const std::string name = post["filename"].toString().toStdString();
        ASSERT_EQ(remote.rfind('/', 0), 0u) << remote;
        ASSERT_EQ(remote.find(".."), std::string::npos) << remote;
        ASSERT_EQ(name.find('/'), std::string::npos) << name;
        const std::filesystem::path at = std::filesystem::path(tree) / remote.substr(1) / name;
        std::filesystem::create_directories(at.parent_path());
        std::ofstream(at, std::ios::binary) << service.file(n);
    }
}

// Every file under top, by its path relative to top, with its bytes.
inline std::map<std::string, std::string> filesUnder(const std::string& top)
{
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(top))
        if (e.is_regular_file())
            out[std::filesystem::relative(e.path(), top).generic_string()] = rtmptest::readFile(e.path().string());
    return out;
}

// The files of the recording's tree that go to the upload server: all but the MP4 chunks and
// the manifests, which stay on the disk.
inline bool uploaded(const std::string& relativePath)
{
    return relativePath.find("/mp4/") == std::string::npos && relativePath.rfind("mp4/", 0) != 0 &&
           std::filesystem::path(relativePath).extension() != ".f4m";
}

// The uploaded tree is the recording's tree: each file that goes up is there with the same
// bytes, and nothing else is.
inline void expectSameTree(const std::map<std::string, std::string>& sent,
                           const std::map<std::string, std::string>& kept)
{
    for (const auto& [path, bytes] : kept) {
        if (!uploaded(path)) {
            EXPECT_EQ(sent.count(path), 0u) << path;
            continue;
        }
        ASSERT_EQ(sent.count(path), 1u) << path << " is not uploaded where it lies";
        EXPECT_EQ(sent.at(path), bytes) << path;
    }
    for (const auto& f : sent)
        EXPECT_EQ(kept.count(f.first), 1u) << f.first << " is uploaded but not on the disk";
}

} // namespace chunkplayback
