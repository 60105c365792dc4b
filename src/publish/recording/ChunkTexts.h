#pragma once
// The texts of the chunk publication: the test pages, the HLS playlists (live window, archive,
// master over the stream levels) and the HDS manifests. Pure functions, LF line ends.
//
// Outside text (stream and user names, chunk names, the URL prefix) reaches these texts only
// through the matching encoder: percent-encoding inside URLs, XML escaping inside the
// manifests, and no line break in a playlist line.
#include <string>
#include <vector>

namespace chunktexts {

// The test page of a recording folder (source "live.m3u8" or "archive.m3u8") and of the top
// folder of a multi-stream level.
std::string recordingPage(bool archive);
std::string topPage(bool archive);

// Whole seconds a chunk lasts: key-frame interval / frame rate, rounded up when the interval
// is not a whole number of (rounded) frames per second. 0 for a frame rate below 0.5.
int targetDuration(int keyFrameInterval, double frameRate);

// One playlist entry: "#EXTINF:<td>, " and the URL on the next line.
std::string entry(int targetDuration, const std::string& url);

// A media playlist: header with the first listed chunk's sequence number, the entries (oldest
// first) and, for an ended archive, "#EXT-X-ENDLIST".
std::string mediaPlaylist(int targetDuration, long firstSequence, const std::vector<std::string>& entries, bool ended);

// One stream level of a multi-stream level, as the master playlist and manifest list it.
struct StreamLevel {
    int width = 0;
    int height = 0;
    int audioBitrate = 0; // kbit/s
    int videoBitrate = 0; // kbit/s
    std::string streamName;
    std::string chunkName;
    std::string codecs; // the RFC 6381 codec list; empty when not known yet (left out)
};
// base as urlBase gives it; archive picks the levels' archive playlists. A level whose stream
// name is not known has no folder to point at and is left out.
std::string masterPlaylist(const std::string& base, const std::vector<StreamLevel>& levels, bool archive);

// The manifest of a recording folder's newest chunk; base as urlBase gives it.
std::string recordingManifest(int targetDuration, const std::string& base, const std::string& streamName,
                              const std::string& chunkName, double bitrate, int width, int height);
// The manifest over every stream level of a multi-stream level; levels as in masterPlaylist.
std::string topManifest(int targetDuration, const std::string& base, const std::vector<StreamLevel>& levels);

// The start of every URL of a recording. A prefix (the TsUrlString setting) names the root of
// the uploaded tree: the URLs are the prefix, on a multi-stream level the user folder and "/"
// (percent-encoded), and the path of the file below it. Without a prefix the base is empty and
// every URL is relative to the file that holds it, as HLS and HDS resolve them, so the same
// files play from the recording's folder on disk and from the upload server:
//   level playlists      ts/<chunk>.ts
//   master playlists     <stream>/live.m3u8, <stream>/archive.m3u8
//   level manifest       baseURL mp4, media /<chunk>.mp4
//   top manifest         <stream>/mp4/<chunk>.mp4
std::string urlBase(const std::string& prefix, const std::string& userFolder, bool multiStream);
// The URL of a converted chunk: base + [stream name "/"] + "ts/" + chunk + ".ts", each name
// percent-encoded; "ts/" + chunk + ".ts" when base is empty.
std::string chunkUrl(const std::string& base, const std::string& streamName, const std::string& chunkName);

// "avc1.PPCCLL" from an AVC decoder configuration record (profile, compatibility, level),
// joined with the audio codec's name; empty when the record is too short.
std::string codecs(const std::vector<unsigned char>& avcc, bool mp3Audio);

// A user setting placed at the start of a URL: without control characters (a line break would
// end a playlist line).
std::string urlPrefix(const std::string& setting);

} // namespace chunktexts
