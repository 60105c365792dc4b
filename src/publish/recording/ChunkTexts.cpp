#include "publish/recording/ChunkTexts.h"

#include "publish/rtmp/RtmpUrl.h"

#include <QString>

#include <cmath>
#include <cstdio>

namespace chunktexts {

namespace {

const char kPageHead[] = "<!DOCTYPE html>\n<html>\n <head>\n  <title>Video TS test</title>\n </head>\n <body>\n";
const char kManifestHead[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                             " <manifest xmlns=\"http://ns.adobe.com/f4m/1.0\">\n"
                             " <id>Test</id>\n";
const char kManifestKinds[] = " <mimeType>video/mp4</mimeType>\n"
                              " <streamType>recorded</streamType>\n"
                              " <deliveryType>streaming</deliveryType>\n";

std::string videoLine(bool archive)
{
    return std::string("  <video id=\"movie\" autoplay=\"true\" preload controls> <source src=\"") +
           (archive ? "archive.m3u8" : "live.m3u8") + "\" /> NO HTML5 </video>";
}

std::string xml(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

std::string url(const std::string& name) { return rtmpurl::percentEncode(name); }

std::string shortest(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string manifestStart(int targetDuration)
{
    return kManifestHead + (" <duration>" + std::to_string(targetDuration) + "</duration>\n") + kManifestKinds;
}

} // namespace

std::string recordingPage(bool archive)
{
    return kPageHead + videoLine(archive) + (archive ? "  </body>\n" : " </body>\n") + "</html>";
}

std::string topPage(bool archive) { return kPageHead + videoLine(archive) + "\n </body>\n</html>"; }

int targetDuration(int keyFrameInterval, double frameRate)
{
    if (!(frameRate >= 0.5) || keyFrameInterval <= 0)
        return 0;
    int seconds = static_cast<int>(keyFrameInterval / frameRate);
    const int perSecond = static_cast<int>(frameRate + 0.5);
    if (keyFrameInterval % perSecond != 0)
        ++seconds;
    return seconds;
}

std::string entry(int targetDuration, const std::string& chunkUrl)
{
    return "#EXTINF:" + std::to_string(targetDuration) + ", \n" + chunkUrl + "\n";
}

std::string mediaPlaylist(int targetDuration, long firstSequence, const std::vector<std::string>& entries, bool ended)
{
    std::string text = "#EXTM3U\n#EXT-X-ALLOW-CACHE:NO\n#EXT-X-TARGETDURATION:" + std::to_string(targetDuration) +
                       "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(firstSequence) + "\n";
    for (const std::string& e : entries)
        text += e;
    if (ended)
        text += "#EXT-X-ENDLIST";
    return text;
}

std::string masterPlaylist(const std::string& base, const std::vector<StreamLevel>& levels, bool archive)
{
    std::string text = "#EXTM3U\n";
    for (const StreamLevel& l : levels) {
        if (l.streamName.empty())
            continue;
        text += "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=" +
                std::to_string((long long)(l.videoBitrate + l.audioBitrate) * 1000);
        if (!l.codecs.empty())
            text += ",CODECS=\"" + l.codecs + "\"";
        text += ",RESOLUTION=" + std::to_string(l.width) + "x" + std::to_string(l.height) + "\n";
        text += base + url(l.streamName) + (archive ? "/archive.m3u8\n" : "/live.m3u8\n");
    }
    return text;
}

std::string recordingManifest(int targetDuration, const std::string& base, const std::string& streamName,
                              const std::string& chunkName, double bitrate, int width, int height)
{
    const std::string folder = base.empty() ? std::string("mp4") : base + url(streamName) + "/mp4";
    return manifestStart(targetDuration) + " <baseURL>" + xml(folder) + "</baseURL>\n" +
           " <media url=\"/" + xml(url(chunkName)) + ".mp4\" bitrate=\"" + shortest(bitrate) + "\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" />\n </manifest>";
}

std::string topManifest(int targetDuration, const std::string& base, const std::vector<StreamLevel>& levels)
{
    std::string text = manifestStart(targetDuration);
    for (const StreamLevel& l : levels) {
        if (l.streamName.empty())
            continue;
        text += " <media url=\"" + xml(base + url(l.streamName) + "/mp4/" + url(l.chunkName)) + ".mp4\" bitrate=\"" +
                std::to_string(l.audioBitrate + l.videoBitrate) + "\" width=\"" + std::to_string(l.width) +
                "\" height=\"" + std::to_string(l.height) + "\" />\n";
    }
    return text + " </manifest>";
}

std::string urlBase(const std::string& prefix, const std::string& userFolder, bool multiStream)
{
    if (prefix.empty())
        return std::string();
    return multiStream ? prefix + url(userFolder) + "/" : prefix;
}

std::string chunkUrl(const std::string& base, const std::string& streamName, const std::string& chunkName)
{
    std::string text = base;
    if (!base.empty() && !streamName.empty())
        text += url(streamName) + "/";
    return text + "ts/" + url(chunkName) + ".ts";
}

std::string codecs(const std::vector<unsigned char>& avcc, bool mp3Audio)
{
    if (avcc.size() < 4 || avcc[0] != 1)
        return std::string();
    char video[16];
    std::snprintf(video, sizeof video, "avc1.%02X%02X%02X", avcc[1], avcc[2], avcc[3]);
    return std::string(video) + (mp3Audio ? ",mp4a.40.34" : ",mp4a.40.2");
}

std::string urlPrefix(const std::string& setting)
{
    std::string out;
    for (char c : setting)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            out += c;
    return out;
}

} // namespace chunktexts
