#include "publish/recording/ChunkExport.h"

#include "core/DebugLog.h"
#include "core/Log.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <map>
#include <mutex>

namespace {

// The top folder of a multi-stream level is written by the stage of every stream level.
std::mutex& topFolderMutex()
{
    static std::mutex m;
    return m;
}

std::mutex g_codecsMutex;
std::map<int, std::string>& codecTable()
{
    static std::map<int, std::string> table;
    return table;
}

} // namespace

ChunkExport::ChunkExport(ChunkConverter& converter, ChunkUploadQueue& uploads)
    : m_converter(converter), m_uploads(uploads)
{
}

void ChunkExport::setLevelCodecs(int level, const std::string& codecs)
{
    std::lock_guard<std::mutex> lock(g_codecsMutex);
    codecTable()[level] = codecs;
}

std::string ChunkExport::levelCodecs(int level)
{
    std::lock_guard<std::mutex> lock(g_codecsMutex);
    auto it = codecTable().find(level);
    return it == codecTable().end() ? std::string() : it->second;
}

void ChunkExport::start(const Setup& setup)
{
    m_setup = setup;
    m_setup.urlPrefix = chunktexts::urlPrefix(setup.urlPrefix);
    m_targetDuration = chunktexts::targetDuration(setup.keyFrameInterval, setup.frameRate);
    m_pagesWritten = false;
    m_listed = 0;
    m_failed = 0;
    m_window.clear();
    m_archive.clear();
}

std::string ChunkExport::remoteFolder() const
{
    if (m_setup.multiStream)
        return "/" + m_setup.userFolder + "/" + m_setup.streamName;
    if (!m_setup.streamName.empty())
        return "/" + m_setup.streamName;
    return "/";
}

std::vector<chunktexts::StreamLevel> ChunkExport::levels() const
{
    return m_setup.streamLevels ? m_setup.streamLevels() : std::vector<chunktexts::StreamLevel>();
}

bool ChunkExport::writeFile(const std::string& folder, const std::string& name, const std::string& text)
{
    QSaveFile file(QString::fromStdString(folder + "/" + name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit()) {
        logf2("RTMPFileWriterCommander: Error. %s/%s is not written", folder, name);
        return false;
    }
    return true;
}

void ChunkExport::writeAndUpload(const std::string& folder, const std::string& name, const std::string& text,
                                 const std::string& remote)
{
    if (!writeFile(folder, name, text) || !m_setup.upload)
        return;
    ChunkUploadJob job;
    job.localFolder = folder + "/";
    job.fileName = name;
    job.remoteFolder = remote;
    job.hasContent = true;
    job.content = text;
    queue(std::move(job));
}

void ChunkExport::queue(ChunkUploadJob job)
{
    job.server = m_setup.uploadServer;
    job.path = m_setup.uploadPath;
    m_uploads.add(std::move(job));
}

void ChunkExport::writePages()
{
    const std::string& r = m_setup.recordingFolder;
    writeAndUpload(r, "viewer.html", chunktexts::recordingPage(false), remoteFolder());
    writeAndUpload(r, "archive.html", chunktexts::recordingPage(true), remoteFolder());
    if (!m_setup.multiStream)
        return;
    const std::string base = chunktexts::urlBase(m_setup.urlPrefix, m_setup.userFolder, true);
    const std::vector<chunktexts::StreamLevel> all = levels();
    const std::string top = "/" + m_setup.userFolder;
    std::lock_guard<std::mutex> lock(topFolderMutex());
    writeAndUpload(m_setup.topFolder, "viewer.html", chunktexts::topPage(false), top);
    writeAndUpload(m_setup.topFolder, "live.m3u8", chunktexts::masterPlaylist(base, all, false), top);
    writeAndUpload(m_setup.topFolder, "archive.html", chunktexts::topPage(true), top);
    writeAndUpload(m_setup.topFolder, "archive.m3u8", chunktexts::masterPlaylist(base, all, true), top);
}

void ChunkExport::writePlaylists(bool final)
{
    // The sequence number of a listed chunk is its place among the chunks listed in this
    // broadcast, so the numbers of consecutive entries always follow each other.
    const long firstLive = long(m_listed) - long(m_window.size()) + 1;
    const std::string& r = m_setup.recordingFolder;
    writeAndUpload(r, "live.m3u8", chunktexts::mediaPlaylist(m_targetDuration, firstLive, m_window, false),
                   remoteFolder());
    writeAndUpload(r, "archive.m3u8", chunktexts::mediaPlaylist(m_targetDuration, 1, m_archive, final),
                   remoteFolder());
}

void ChunkExport::writeManifests(const std::string& chunk)
{
    const std::string base = chunktexts::urlBase(m_setup.urlPrefix, m_setup.userFolder, m_setup.multiStream);
    writeFile(m_setup.recordingFolder, "live.f4m",
              chunktexts::recordingManifest(m_targetDuration, base, m_setup.streamName, chunk,
                                            double(m_setup.audioBitrate) + m_setup.videoBitrate, m_setup.width,
                                            m_setup.height));
    if (!m_setup.multiStream)
        return;
    const std::vector<chunktexts::StreamLevel> all = levels();
    std::lock_guard<std::mutex> lock(topFolderMutex());
    writeFile(m_setup.topFolder, "live.f4m", chunktexts::topManifest(m_targetDuration, base, all));
}

void ChunkExport::finishChunk(const std::string& mp4Path, const std::string& base, double startMs, bool final)
{
    bool listed = false;
    if (!mp4Path.empty()) {
        const std::string tsFolder = m_setup.recordingFolder + "/ts";
        const std::string tsName = base + ".ts";
        std::string why;
        if (m_converter.convert(mp4Path, tsFolder + "/" + tsName, startMs, why)) {
            listed = true;
            if (m_setup.upload) {
                ChunkUploadJob job;
                job.localFolder = tsFolder + "/";
                job.fileName = tsName;
                job.remoteFolder = (m_setup.multiStream || !m_setup.streamName.empty() ? remoteFolder() : "") + "/ts";
                job.final = final;
                queue(std::move(job));
            }
        } else {
            ++m_failed;
            logf1("RTMPFileWriterCommander: Error. The chunk is not listed: %s", why);
        }
    }
    // The pages are written once a chunk is there for them to play.
    if (!m_pagesWritten && listed) {
        writePages();
        m_pagesWritten = true;
    }
    if (listed) {
        ++m_listed;
        const std::string e = chunktexts::entry(
            m_targetDuration,
            chunktexts::chunkUrl(chunktexts::urlBase(m_setup.urlPrefix, m_setup.userFolder, m_setup.multiStream),
                                 m_setup.streamName, base));
        m_window.push_back(e);
        if (int(m_window.size()) > kLiveWindow)
            m_window.erase(m_window.begin());
        m_archive.push_back(e);
    }
    // The stop ends the archive even when its last chunk could not be listed.
    if (listed || (final && m_listed > 0))
        writePlaylists(final);
    if (!final && listed)
        writeManifests(base);
}
