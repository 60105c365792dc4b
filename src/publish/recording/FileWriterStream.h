#pragma once
// One track of an MP4 file being written. A track holds back one sample so that each
// sample's duration is the distance to the next one, and appends every sample's duration,
// key flag, size and file position at once to its four table files beside the output, so
// memory does not grow with the recording.
#include "publish/recording/SampleTableFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One sample handed to a track (copied by value).
struct SampleRecord {
    uint32_t number = 0;   // set by the track
    int64_t position = 0;  // of the sample's bytes in the file, set by writeSample
    uint32_t size = 0;     // bytes
    uint8_t keyFrame = 0;
    int64_t time = 0;      // track timescale units
    int32_t duration = 0;  // set by the track
};

class FileWriterStream {
public:
    enum Kind : int { KindNone = 0, KindVideo = 1, KindAudio = 2 };
    enum Table : int { Durations = 0, KeyFrames = 1, Sizes = 2, Positions = 3 };

    explicit FileWriterStream(int kind = KindNone);
    virtual ~FileWriterStream();
    FileWriterStream(const FileWriterStream&) = delete;
    FileWriterStream& operator=(const FileWriterStream&) = delete;

    void setName(const std::string& name) { m_name = name; }
    void setTimescale(int unitsPerSecond) { m_timescale = unitsPerSecond; }
    // Set by the writer: the index in its track list, and the output path the table files are
    // named after ("<output>_<index>_<Video|Audio|>_<table>.hdr_tmp"). Renaming drops tables.
    void setIndex(int index) { m_index = index; }
    void nameTables(const std::string& outputPath);
    std::string tablePath(Table table) const;

    // Takes the next sample: the held one gets its duration and goes to the tables, the new
    // one is held. False when a table entry could not be written.
    bool WriteHeader(SampleRecord record);
    // Appends a sample with its duration to the tables.
    bool appendSample(SampleRecord& record);
    // Appends the held sample (with the last duration) and flushes the tables.
    bool flush();
    // Hands the table entries written so far to the system, holding the held sample back.
    bool flushTables();
    // A track taken over from an interrupted recording: its tables were adopted and checked,
    // these are their totals; no sample is held.
    void restore(int64_t firstTime, int64_t totalDuration, int64_t minDuration, int64_t maxDuration, int64_t count,
                 int64_t largestPosition);

    int kind() const { return m_kind; }
    int index() const { return m_index; }
    int timescale() const { return m_timescale; }
    const std::string& name() const { return m_name; }
    int64_t totalDuration() const { return m_totalDuration; }
    int64_t minDuration() const { return m_minDuration; }
    int64_t maxDuration() const { return m_maxDuration; }
    int64_t lastDuration() const { return m_lastDuration; }
    int64_t count() const { return m_count; }
    int64_t largestPosition() const { return m_largestPosition; }
    // The time stamp of the first sample, in track units; the file shows the track from there.
    int64_t firstTime() const { return m_firstTime; }
    bool hasSamples() const { return m_count > 0 || m_holding; }
    SampleTableFile* table(Table table) const { return m_tables[table].get(); }
    uint64_t tableCount(Table table) const { return m_tables[table] ? m_tables[table]->count() : 0; }
    // The first table that failed ("<path>: <reason>"); empty while all are whole.
    std::string tableError() const;

private:
    const int m_kind;
    int m_index = -1;
    int m_timescale = 90000;
    std::string m_name;
    SampleRecord m_held;
    bool m_holding = false;
    int64_t m_firstTime = 0;
    int64_t m_totalDuration = 0;
    int64_t m_minDuration = -1;
    int64_t m_maxDuration = -1;
    int64_t m_lastDuration = 0;
    int64_t m_count = 0;
    std::string m_outputPath;
    std::unique_ptr<SampleTableFile> m_tables[4];
    int64_t m_largestPosition = 0;
};

class FileWriterStreamVideo : public FileWriterStream {
public:
    FileWriterStreamVideo() : FileWriterStream(KindVideo) {}
    void setSize(int width, int height)
    {
        m_width = width;
        m_height = height;
    }
    // Copies the AVC decoder configuration record (the avcC payload), whole.
    void setDecoderConfig(const uint8_t* bytes, size_t length);
    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<uint8_t>& decoderConfig() const { return m_decoderConfig; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_decoderConfig;
};

class FileWriterStreamAudio : public FileWriterStream {
public:
    FileWriterStreamAudio() : FileWriterStream(KindAudio) {}
    // codec: the AudioFrame codec numbers (2 MP3, 5 AAC).
    void setFormat(int sampleRate, int channels, int bitrateKbps, int codec)
    {
        m_sampleRate = sampleRate;
        m_channels = channels;
        m_bitrateKbps = bitrateKbps;
        m_codec = codec;
    }
    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    int bitrateKbps() const { return m_bitrateKbps; }
    int codec() const { return m_codec; }

private:
    int m_sampleRate = 0;
    int m_channels = 0;
    int m_bitrateKbps = 0;
    int m_codec = 0;
};
