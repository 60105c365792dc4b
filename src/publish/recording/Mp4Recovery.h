#pragma once
// Completing a recording that the program did not close (a crash, a kill, a power cut). While
// a file is written its sample tables go to the table files beside it and are handed to the
// system at every key frame and at least four times a second; beside them a small description
// ("<output>_tracks.hdr_tmp") names the tracks with what their sample entries need (size,
// decoder configuration, audio format). From those and the sample bytes already in the mdat
// the moov is written as the writer would have written it at Close, after every table entry
// has been checked against the file: entries that point outside the mdat, torn entries and
// tables that disagree are cut off, so the file ends with the last sample the tables and the
// mdat agree on. Only once the file is whole are the tables and the description removed. A
// file whose tables hold no sample (killed before the entries of its first second reached
// them) holds nothing a player could find and goes with its tables.
//
// The writer puts the description there before it creates the file. A kill while a file is
// opened leaves no sample behind: a description whose file is not there goes with its tables,
// and so does a chunk file without a description and without media (left by a run killed as
// it dropped a chunk without a sample, or by one that created the file first).
//
// Errors: one Outcome per file, with the reason in why; nothing here throws, and a file that
// cannot be completed keeps its tables for another try.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileWriterStream;

namespace mp4recovery {

constexpr const char kDescriptionSuffix[] = "_tracks.hdr_tmp";
// Longest description read back; a real one is well under a kilobyte.
constexpr size_t kMaxDescriptionBytes = 64 * 1024;

std::string descriptionPath(const std::string& output);
// The description text of a file's tracks.
std::string describe(const std::vector<std::unique_ptr<FileWriterStream>>& tracks, uint64_t creationTime,
                     const std::string& writerName);
// Replaces the description whole (written beside it, then renamed). False when it cannot.
bool writeDescription(const std::string& output, const std::string& text);

enum class Outcome {
    Recovered,    // the file was completed from its tables
    AlreadyWhole, // it had its moov: only the leftovers were removed
    Empty,        // the tables hold no sample (less than a quarter second was recorded): the file was removed
    NoFile,       // the file was never created (or is gone): its description and tables were removed
    Failed,       // left as it was, tables kept (why says what is wrong)
};

struct Result {
    std::string path;
    Outcome outcome = Outcome::Failed;
    std::string why;
    int64_t samples = 0;  // samples in the completed file, all tracks
    double seconds = 0.0; // length of the completed movie
    // Empty or NoFile, and nothing else of the recording stays (it is not one chunk among the
    // chunks of a show): the user lost the whole recording.
    bool lost = false;
};

// Whether the user is told of the result: a recording completed, lost whole, or left as it was.
bool worthTelling(const Result& r);

// The name part of the muxer library's recordings until the user names them:
// "<kMuxerNamePart>-<date>-<time>[_n][-n].mp4".
constexpr const char kMuxerNamePart[] = "Strevix";
// Whether the file is what the muxer library's recorder leaves when the program dies before
// the first fragment is on disk: named as its recordings are and holding no media (empty, or
// only the file header's ftyp, moov and free boxes, the last one possibly cut short). A file
// of any other name, or with any other box (an mdat, a fragment), is not one.
bool isEmptyMuxerLeftover(const std::string& path);
// Whether the file is a chunk of a chunked recording that holds no media and has no
// description beside it: named as the recorder names its chunks, and empty, or holding no
// more than the file header, an mdat without sample bytes and a moov. A file of any other
// name, one with a description, or one with a sample byte is not one.
bool isEmptyChunkLeftover(const std::string& path);

// Completes one file from its description and tables.
Result recover(const std::string& mp4Path);
// Every unfinished recording under folder (looking depth folders down), except those a
// recorder of this or another live process is writing now (RecordingName); a name whose
// holder died is taken back while its file is completed, and a lock file left alone goes; the muxer library's empty leftovers and the empty
// chunks without a description are removed (Outcome::Empty).
std::vector<Result> recoverFolder(const std::string& folder, int depth = 3);

} // namespace mp4recovery
