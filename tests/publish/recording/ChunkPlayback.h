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

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace chunkplayback {

struct Playback {
    std::string input;         // a playlist's path or URL
    bool live;                 // a live window, without an end mark
    std::vector<int> pictures; // the pictures of each stream it offers, in its order
};

// Plays a playlist to its end as a viewer would: ffmpeg decodes it without one complaint, and
// ffprobe reads every picture of each stream it offers. A live playlist is read from its first
// entry and given up once a reload brings nothing new. work: a folder of this playback's own.
inline void playsToTheEnd(const Playback& p, const std::string& work)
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
    ASSERT_EQ(size_t(streams.size()), p.pictures.size()) << counted;
    for (size_t i = 0; i < p.pictures.size(); ++i) {
        EXPECT_GT(p.pictures[i], 0);
        EXPECT_EQ(streams[qsizetype(i)].toObject()["nb_read_packets"].toString().toStdString(),
                  std::to_string(p.pictures[i]))
            << "every picture of stream " << i << ": " << counted;
    }
}

// All at once, each in a folder of its own under work: a live playlist is given up only after
// a reload's wait.
inline void allPlayToTheEnd(const std::vector<Playback>& all, const std::string& work)
{
    std::vector<std::thread> players;
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string own = work + "/play" + std::to_string(i);
        std::filesystem::create_directories(own);
        players.emplace_back([&all, i, own] { playsToTheEnd(all[i], own); });
    }
    for (std::thread& t : players)
        t.join();
}

// The playlists of a show: each level's archive and live window (levelFolders, in the order of
// the master playlists) and, with a top folder (a multi-stream level), the master playlists
// over its levels, each read from the disk and from the web server that holds the uploaded tree
// (web: the URL of a path relative to save). picturesOf: the pictures a level's playlist on
// the disk lists.
inline std::vector<Playback> showPlaylists(const std::string& save, const std::vector<std::string>& levelFolders,
                                           const std::string& top,
                                           const std::function<std::string(const std::string&)>& web,
                                           const std::function<int(const std::string&)>& picturesOf)
{
    std::vector<Playback> all;
    for (const char* name : {"archive.m3u8", "live.m3u8"}) {
        const bool live = std::string(name) == "live.m3u8";
        std::vector<int> everyLevel;
        for (const std::string& folder : levelFolders) {
            const int pictures = picturesOf(folder + "/" + name);
            everyLevel.push_back(pictures);
            all.push_back({folder + "/" + name, live, {pictures}});
            all.push_back({web(std::filesystem::relative(folder, save).generic_string() + "/" + name), live, {pictures}});
        }
        if (top.empty())
            continue;
        all.push_back({top + "/" + name, live, everyLevel});
        all.push_back({web(std::filesystem::relative(top, save).generic_string() + "/" + name), live, everyLevel});
    }
    return all;
}

// The addresses a playlist lists, in order.
inline std::vector<std::string> listed(const std::string& playlist)
{
    std::vector<std::string> out;
    std::istringstream lines(rtmptest::readFile(playlist));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            out.push_back(line);
    return out;
}

// The pictures of the transport streams a level's playlist on the disk lists by relative
// address, as ffprobe counts them in each file alone; -1 when one is missing.
inline int listedPictures(const std::string& playlist, const std::string& work)
{
    const std::string folder = std::filesystem::path(playlist).parent_path().string();
    int total = 0;
    for (const std::string& address : listed(playlist)) {
        const std::string ts = folder + "/" + address;
        if (!std::filesystem::is_regular_file(ts))
            return -1;
        rtmptest::run({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v", "-show_entries",
                       "stream=nb_read_packets", "-of", "default=nw=1:nk=1", ts},
                      work + "/count.txt", work + "/count-err.txt");
        total += std::atoi(rtmptest::readFile(work + "/count.txt").c_str());
    }
    return total;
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

// Whether the uploaded tree is the recording's tree yet (see expectSameTree).
inline bool sameTree(const std::map<std::string, std::string>& sent, const std::map<std::string, std::string>& kept)
{
    size_t going = 0;
    for (const auto& [path, bytes] : kept)
        if (uploaded(path)) {
            ++going;
            const auto it = sent.find(path);
            if (it == sent.end() || it->second != bytes)
                return false;
        }
    return going == sent.size();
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
