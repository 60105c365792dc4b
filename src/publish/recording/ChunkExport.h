#pragma once
// The chunk export of the recording stage: every closed MP4 chunk is converted to a transport
// stream and, once converted, listed in the HLS playlists of its recording folder (a live
// window over the six newest chunks and the whole archive) and in an HDS manifest; the test
// pages are written once per broadcast. On a multi-stream level the top folder holds master
// playlists, pages and a manifest over every stream level; all profiles share those files, so
// they are written under one lock, and every file is replaced whole (written beside its name,
// then renamed), so a reader never sees half of one. With uploads on, the transport stream and
// then the files that list it go to the upload thread in that order.
//
// Errors: a chunk that cannot be converted is logged and left out of the playlists; a file
// that cannot be written is logged and not uploaded. Neither stops the recording.
#include "publish/recording/ChunkConverter.h"
#include "publish/recording/ChunkTexts.h"
#include "publish/recording/ChunkUploadQueue.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ChunkExport {
public:
    static constexpr int kLiveWindow = 6;

    struct Setup {
        std::string recordingFolder; // R
        std::string topFolder;       // T
        std::string streamName;      // already a safe file name
        std::string userFolder;      // already a safe file name
        bool multiStream = false;
        bool upload = false;
        std::string uploadServer;    // "host[:port]"
        std::string uploadPath;
        std::string urlPrefix;       // TsUrlString
        int keyFrameInterval = 60;
        double frameRate = 30.0;
        int width = 0;
        int height = 0;
        int audioBitrate = 0; // kbit/s
        int videoBitrate = 0; // kbit/s
        // The stream levels of the multi-stream level, in their list order, as they are now.
        std::function<std::vector<chunktexts::StreamLevel>()> streamLevels;
    };

    // converter: the merge tool's runner (tests hand in their own); uploads: the upload
    // thread; both outlive the export.
    ChunkExport(ChunkConverter& converter, ChunkUploadQueue& uploads);

    // Forgets the last broadcast's chunks and pages.
    void start(const Setup& setup);
    // One closed chunk: mp4Path as written (empty when none was opened), base its name without
    // folder and extension, startMs where it starts in the broadcast. final: the chunk closed
    // at the stop (no manifest; the archive playlist is ended).
    void finishChunk(const std::string& mp4Path, const std::string& base, double startMs, bool final);

    int listedChunks() const { return m_listed; }
    int failedChunks() const { return m_failed; }
    // The RFC 6381 codecs of a level, shown in the master playlists of every profile.
    static void setLevelCodecs(int level, const std::string& codecs);
    static std::string levelCodecs(int level);

    // The remote folder of the recording folder's files ("/" + [user "/"] + stream, or "/").
    std::string remoteFolder() const;
    void queue(ChunkUploadJob job);

private:
    bool writeFile(const std::string& folder, const std::string& name, const std::string& text);
    void writeAndUpload(const std::string& folder, const std::string& name, const std::string& text,
                        const std::string& remote);
    void writePages();
    void writePlaylists(bool final);
    void writeManifests(const std::string& base);
    std::vector<chunktexts::StreamLevel> levels() const;

    ChunkConverter& m_converter;
    ChunkUploadQueue& m_uploads;
    Setup m_setup;
    int m_targetDuration = 0;
    bool m_pagesWritten = false;
    int m_listed = 0;
    int m_failed = 0;
    std::vector<std::string> m_window; // oldest first, at most kLiveWindow
    std::vector<std::string> m_archive;
};
