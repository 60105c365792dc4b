#include "publish/recording/FileWriterBase.h"

#include "core/DebugLog.h"
#include "core/Log.h"
#include "publish/recording/BufferedFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

FileWriterBase::FileWriterBase()
    : m_clockMs([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
      })
{
}

FileWriterBase::~FileWriterBase()
{
    deleteTracks();
    m_out.reset();
}

std::unique_ptr<BufferedFile> FileWriterBase::makeOutput() { return std::make_unique<BufferedFile>(); }

bool FileWriterBase::isOpen() const { return m_out && m_out->isOpen(); }

bool FileWriterBase::fail(const std::string& what)
{
    if (m_failure.empty()) {
        m_failure = what;
        log("FileWriterBase: Error. " + what);
    }
    return false;
}

bool FileWriterBase::checkFiles()
{
    if (m_out && m_out->failed())
        return fail("Can't write file " + m_path + ": " + m_out->errorText());
    for (const auto& track : m_tracks) {
        const std::string error = track->tableError();
        if (!error.empty())
            return fail("Can't write sample table " + error);
    }
    return true;
}

bool FileWriterBase::Open(const std::string& path)
{
    if (path.empty())
        return false;
    if (isOpen())
        Close();
    m_path = path;
    m_failure.clear();
    m_shortestDuration = -1;
    m_audioDuration = 0;
    m_videoDuration = 0;
    m_earliestStart = 0.0;
    m_out = makeOutput();
    if (!m_out->open(path, "wb")) {
        logf1("FileWriterBase::Open: Error. Can't open file for writing %s", path);
        fail("Can't open file for writing " + path + ": " + m_out->errorText());
        m_out.reset();
        return false;
    }
    for (const auto& track : m_tracks)
        track->nameTables(path);
    const int64_t room = closingBytes();
    if (room > 0 && !(m_room.open(path) && m_room.keep(room))) {
        fail("Can't keep room to complete file " + path + ": " + m_room.errorText());
        m_room.release();
        m_out.reset();
        std::remove(path.c_str());
        return false;
    }
    m_lastFlushMs = m_clockMs();
    return true;
}

void FileWriterBase::keepTables()
{
    for (const auto& track : m_tracks)
        for (int t = 0; t < 4; ++t)
            if (SampleTableFile* table = track->table(static_cast<FileWriterStream::Table>(t)))
                table->keepFile();
}

void FileWriterBase::deleteTracks() { m_tracks.clear(); }

bool FileWriterBase::Close()
{
    if (!m_out)
        return true;
    m_room.release();
    const bool closed = m_out->close();
    if (!closed)
        fail("Can't complete file " + m_path + ": " + m_out->errorText());
    m_out.reset();
    if (failed() && m_keepTablesOnFailure)
        keepTables();
    deleteTracks();
    return !failed();
}

int FileWriterBase::addTrack(FileWriterStream* track)
{
    track->setIndex(static_cast<int>(m_tracks.size()));
    track->nameTables(m_path);
    m_tracks.emplace_back(track);
    describeTracks();
    return track->index();
}

FileWriterStream* FileWriterBase::findTrack(int trackIndex) const
{
    for (const auto& track : m_tracks)
        if (track->index() == trackIndex)
            return track.get();
    return nullptr;
}

int FileWriterBase::trackTimescale(int trackIndex) const
{
    const FileWriterStream* track = findTrack(trackIndex);
    return track ? track->timescale() : 1;
}

bool FileWriterBase::writeSample(int trackIndex, SampleRecord& record, const uint8_t* data, size_t length)
{
    FileWriterStream* track = findTrack(trackIndex);
    if (!track || !m_out)
        return false;
    if (m_room.isOpen() && !m_room.keep(closingBytes()))
        return fail("Can't keep room to complete file " + m_path + ": " + m_room.errorText());
    record.position = m_out->position();
    if (!m_out->write(data, length))
        return checkFiles();
    const bool first = !track->hasSamples();
    if (!track->WriteHeader(record))
        return checkFiles();
    if (first)
        describeTracks();
    // A key frame closes a group of pictures: what came before it is handed over whole.
    const int64_t now = m_clockMs();
    if ((record.keyFrame && track->kind() == FileWriterStream::KindVideo) || now - m_lastFlushMs >= kFlushIntervalMs) {
        m_lastFlushMs = now;
        if (!flushFiles())
            return false;
    }
    return true;
}

bool FileWriterBase::flushFiles()
{
    if (!m_out)
        return false;
    // The sample bytes first, so no table entry on disk points past the data.
    if (!m_out->flush())
        return checkFiles();
    for (const auto& track : m_tracks)
        if (!track->flushTables())
            return checkFiles();
    return true;
}

bool FileWriterBase::finishTracks()
{
    // A track without samples is left out of the file, so it does not shorten the others.
    // Each track ends at its first time plus its length, relative to the earliest start.
    double earliest = std::numeric_limits<double>::max();
    for (const auto& track : m_tracks) {
        track->flush();
        if (track->count() > 0)
            earliest = std::min(earliest, double(track->firstTime()) / track->timescale());
    }
    m_earliestStart = earliest == std::numeric_limits<double>::max() ? 0.0 : earliest;
    double shortest = -1.0, audio = -1.0, video = -1.0;
    auto smallest = [](double& slot, double value) { slot = slot < 0.0 ? value : std::min(slot, value); };
    for (const auto& track : m_tracks) {
        if (track->count() == 0 || track->timescale() <= 0)
            continue;
        const double start = double(track->firstTime()) / track->timescale() - m_earliestStart;
        const double end = start + double(track->totalDuration()) / track->timescale();
        smallest(shortest, end);
        if (track->kind() == FileWriterStream::KindAudio)
            smallest(audio, end);
        else if (track->kind() == FileWriterStream::KindVideo)
            smallest(video, end);
    }
    m_shortestDuration = static_cast<int64_t>(std::max(shortest, 0.0) * kMovieTimescale);
    m_audioDuration = static_cast<int64_t>(std::max(audio, 0.0) * kMovieTimescale);
    m_videoDuration = static_cast<int64_t>(std::max(video, 0.0) * kMovieTimescale);
    return checkFiles();
}

int64_t FileWriterBase::startOffset(const FileWriterStream& track) const
{
    if (track.timescale() <= 0)
        return 0;
    const double start = double(track.firstTime()) / track.timescale() - m_earliestStart;
    return start > 0.0 ? static_cast<int64_t>(start * kMovieTimescale + 0.5) : 0;
}
