#pragma once
// An ISO base media (MP4) file written while recording: ftyp, a 16-byte free box kept for a
// 64-bit mdat header, one mdat that takes the sample bytes as they come, and the moov built at
// Close from the tracks' table files. At Close the video timing becomes a single stts entry on
// a standard time base when the frame rate was constant, the audio is cut to end with the
// shortest track, and tracks that start later than the earliest one get an edit list that
// keeps them in place. Tracks without samples are left out.
//
// While recording the writer holds the disk space its moov will take beside the file. When a
// write fails (the disk is full), Close gives that space back and completes the file with
// the samples that reached the disk, as the recovery after a crash would; if even that fails,
// the tables and the description stay for the recovery at the next start.
#include "publish/recording/FileWriterBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileWriterMp4 : public FileWriterBase {
public:
    static constexpr int kMaxTracks = 32;
    static constexpr int64_t kLargestPlainMdat = 0x80000000LL;
    static constexpr int kTableBlock = 65536;
    // Seconds from 1904-01-01 00:00:00 UTC to the Unix epoch.
    static constexpr uint64_t kMacEpochOffset = 2082844800ULL;

    FileWriterMp4();
    ~FileWriterMp4() override;

    bool Open(const std::string& path) override;
    // False when anything failed, also when the file was completed with what reached the disk
    // before the failure (keptSeconds then says how much it holds).
    bool Close() override;
    // The seconds a recording that failed was completed with; negative while none was.
    double keptSeconds() const { return m_keptSeconds; }
    // Keeps the description of the tracks beside the file, for the recovery after a crash.
    void describeTracks() override;
    // Takes over the file an interrupted recording left, cut to keepBytes, with tracks that
    // hold their adopted and checked tables; finishTracks and Close then complete it as they
    // would have. The tables stay on disk when the completion fails.
    bool Resume(const std::string& path, int64_t keepBytes, uint64_t creationTime,
                std::vector<std::unique_ptr<FileWriterStream>> tracks);
    // Where the header written by Open puts things.
    static constexpr int64_t kFreePosition = 32;
    static constexpr int64_t kMdatPosition = 48;
    static constexpr int64_t kHeaderBytes = 56;

    uint64_t creationTime() const { return m_creationTime; }

    // What the constant-frame-rate test made of a video track.
    struct FrameRateChoice {
        bool constant = false;
        int timescale = 0;     // the new time base
        int64_t duration = 0;  // the one sample delta
        const char* row = nullptr; // the standard frame-rate row, null for a custom rate
    };
    static FrameRateChoice detectConstantFrameRate(const FileWriterStream& track);

protected:
    int64_t closingBytes() const override;

private:
    // Per track and per sample: what the moov takes at most.
    static constexpr int64_t kMovieBoxBytes = 4096;
    static constexpr int64_t kTrackBoxBytes = 2048;
    static constexpr int64_t kSampleIndexBytes = 24; // a run of stts, a size, a 64-bit offset, a sync entry

    // After a failure: the files are closed as they are on disk, the room given back and the
    // file completed from its tables.
    bool completeWhatFitted();

    struct TrackPatch {
        int64_t tkhdDuration = 0;
        bool tkhdV1 = false;
        int64_t mdhdDuration = 0;
        bool mdhdV1 = false;
        int64_t mdhdTimescale = 0;
        int64_t editDuration = 0; // 0: no edit list
        bool editV1 = false;
    };
    // Writes the description of the tracks beside m_path (logging the first failure).
    void writeDescription();

    bool put8(uint8_t v);
    bool put16(uint16_t v);
    bool put24(uint32_t v);
    bool put32(uint32_t v);
    bool put64(uint64_t v);
    bool putBytes(const void* data, size_t length);
    bool putZeros(size_t count);
    bool putMatrix();
    bool putTime(uint64_t v, bool v1) { return v1 ? put64(v) : put32(static_cast<uint32_t>(v)); }
    // Version, flags, creation and modification time of mvhd, tkhd and mdhd.
    bool putVersionAndTimes(bool v1, uint32_t flags);
    int64_t beginBox(const char* type);
    bool endBox(int64_t start);
    bool patch32(int64_t at, uint32_t v);
    bool patchTime(int64_t at, uint64_t v, bool v1);

    bool patchMdat();
    bool writeMoov();
    bool writeTrak(FileWriterStream& track);
    bool writeEdits(FileWriterStream& track, int64_t offset, uint64_t mediaDuration);
    bool writeSampleEntry(FileWriterStream& track);
    bool writeVideoSampleTables(FileWriterStream& track);
    bool writeAudioSampleTables(FileWriterStream& track);
    bool writeCommonTables(FileWriterStream& track);
    // Run-length stts from the durations table; durations pass through adjust first. The sum
    // of the written durations.
    template <typename Adjust> bool writeRunLengthStts(FileWriterStream& track, Adjust adjust, uint64_t& sum);
    bool writeSyncSamples(FileWriterStream& track);
    bool writeSizes(FileWriterStream& track);
    bool writeOffsets(FileWriterStream& track);
    // Writes every entry of a table, big-endian in bytesOut bytes, after adding add.
    bool writeTableEntries(FileWriterStream& track, FileWriterStream::Table table, int bytesOut, uint64_t add);
    bool rewriteTrackDurations(FileWriterStream& track, uint64_t duration, int timescale);
    bool anyNeedsVersion1(uint64_t duration) const;

    bool m_resumed = false;
    double m_keptSeconds = -1.0;
    bool m_describeFailed = false;
    int64_t m_freePosition = 0;
    int64_t m_mdatPosition = 0;
    int64_t m_mvhdDurationPosition = 0;
    bool m_mvhdV1 = false;
    uint64_t m_creationTime = 0;
    TrackPatch m_patches[kMaxTracks];
    std::vector<uint64_t> m_block;
    std::vector<uint8_t> m_bytes;
};
