#pragma once
// The base of the file writers: the output stream, the owned track list and the durations
// that finishTracks works out over the tracks.
//
// Error form of src/publish/recording: file work answers bool and the first failure sticks,
// so a caller may run a whole recording and check once. BufferedFile and SampleTableFile keep
// it with its system text (errorText); a writer keeps the first it meets (an output or table
// file that cannot be made or written) as failure(), goes on taking samples, and Close answers
// false: a file is good only when Close answered true. Where the caller needs to know why, the
// answer says it: an upload's PostFilesHTTP::PostResult, a recovery's mp4recovery::Outcome with
// its why, a chunk conversion's false with its why. A thread that cannot start
// (std::system_error from startReportedThread) is caught: the upload queue refuses the job and
// counts it, the chunk export runs in its caller. Nothing else is caught. The stages tell the
// user of a recording that failed in a message box (MessageBoxCmd), and the broadcast goes on.
#include "publish/recording/FileWriterStream.h"
#include "publish/recording/SpareRoom.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BufferedFile;

class FileWriterBase {
public:
    FileWriterBase();
    // With a file still open: deletes the tracks and closes the output without completing it.
    virtual ~FileWriterBase();
    FileWriterBase(const FileWriterBase&) = delete;
    FileWriterBase& operator=(const FileWriterBase&) = delete;

    // Closes an open file first. False for an empty path (nothing else happens) and when the
    // output cannot be made (logged).
    virtual bool Open(const std::string& path);
    // Completes the file (subclasses), deletes the tracks, closes the output. True when the
    // file is whole (and when nothing was open), false when anything on the way failed.
    virtual bool Close();
    // Once, after the last sample and before Close: flushes the tracks and works out the
    // shortest-track, audio and video durations (movie units).
    virtual bool finishTracks();

    // The writer owns the track from here on; returns its index.
    int addTrack(FileWriterStream* track);
    // Appends the sample's bytes to the output and hands its record to the track. False when
    // no track has the index (nothing written), the room to complete the file cannot be kept
    // (nothing written) or the bytes or a table entry were not written.
    bool writeSample(int trackIndex, SampleRecord& record, const uint8_t* data, size_t length);
    // Called when a track was added, got its first sample or its decoder configuration:
    // subclasses keep a description of the tracks beside the file.
    virtual void describeTracks() {}
    FileWriterStream* findTrack(int trackIndex) const;
    int trackTimescale(int trackIndex) const;
    void setName(const std::string& name) { m_name = name; }
    const std::string& name() const { return m_name; }
    const std::string& path() const { return m_path; }
    bool isOpen() const;

    static constexpr int kMovieTimescale = 90000;
    int64_t shortestDuration() const { return m_shortestDuration; }
    int64_t audioDuration() const { return m_audioDuration; }
    int64_t videoDuration() const { return m_videoDuration; }
    // Where a track starts in the movie: its first time stamp after the earliest first time
    // stamp of all tracks, in movie units.
    int64_t startOffset(const FileWriterStream& track) const;

    // What a crash may lose: the output and the tables are handed to the system at every video
    // key frame and at least once this often while samples come. Well under a second, so that
    // with what the encoder still holds a kill loses less than the show's last second.
    static constexpr int64_t kFlushIntervalMs = 250;
    // Milliseconds of a steady clock (tests step it by hand).
    void setClock(std::function<int64_t()> clockMs) { m_clockMs = std::move(clockMs); }
    // Hands the output and every table written so far to the system.
    bool flushFiles();

    bool failed() const { return !m_failure.empty(); }
    // The first failure, as "<what>: <path>: <reason>"; empty while none.
    const std::string& failure() const { return m_failure; }

protected:
    // The output stream of a path; tests hand in streams that fail or leave holes.
    virtual std::unique_ptr<BufferedFile> makeOutput();
    // The disk space that completing the file takes with one more sample of every track: it is
    // held beside the file while recording (m_room), and a sample is written only while it
    // is. 0 holds none.
    virtual int64_t closingBytes() const { return 0; }
    // Records the first failure (and logs it); returns false.
    bool fail(const std::string& what);
    // Checks the output and the tables of every track; false (recorded) when one failed.
    bool checkFiles();
    void deleteTracks();
    // The table files stay on disk when the tracks go.
    void keepTables();

    std::unique_ptr<BufferedFile> m_out;
    std::string m_path;
    std::vector<std::unique_ptr<FileWriterStream>> m_tracks;
    std::string m_name = "Morvanti Mp4";
    int m_timescale = kMovieTimescale;
    int64_t m_shortestDuration = -1;
    int64_t m_audioDuration = 0;
    int64_t m_videoDuration = 0;
    double m_earliestStart = 0.0; // seconds, over the tracks with samples
    std::string m_failure;
    bool m_keepTablesOnFailure = false; // a completion that fails leaves the tables on disk
    std::function<int64_t()> m_clockMs;
    int64_t m_lastFlushMs = 0;
    SpareRoom m_room;
};
