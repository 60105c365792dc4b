#pragma once
// The name of a recording being written, held for as long as it is written. Recorders of
// several profiles open their files at the same moment, often in one folder and with equal
// name parts (same second, same bitrate), and so do two studios of one user that share a save
// folder (each with its own data folder): each takes a name no other recording holds and no
// file on disk has, by a suffix "_2", "_3", ... after the stem.
//
// A name is held across processes by a lock file beside the recording (".<file name>.lock",
// see lockPath), put there whole with an exclusive flock on it and the name's exclusive
// creation, and removed when the name is let go. The flock ends with its holder: a lock file
// nobody holds is a name whose holder died, which takeBack gives to the caller (start-up
// recovery) to complete what the holder left. Where no lock file can be made (a folder that
// takes no new file) the name is held in this process only, and the writer's own open of the
// file then says what is wrong.
//
// Errors: none here; claim always gives a name, takeBack gives nullptr for a name held now.
#include <memory>
#include <string>

class RecordingName {
public:
    // stem: the path without extension; the name taken is stem + suffix() + extension.
    static std::unique_ptr<RecordingName> claim(const std::string& stem, const std::string& extension = ".mp4");
    // The name of a recording no live process holds (its holder died, or it was left by a run
    // that kept no lock), held by the caller until the result goes; nullptr while a recorder of
    // this or another process holds it.
    static std::unique_ptr<RecordingName> takeBack(const std::string& path);
    ~RecordingName();
    RecordingName(const RecordingName&) = delete;
    RecordingName& operator=(const RecordingName&) = delete;

    const std::string& path() const { return m_path; }
    const std::string& suffix() const { return m_suffix; }
    // The lock file that holds the name of the recording at path.
    static std::string lockPath(const std::string& path);
    // Whether the file is a lock file (lockPath's form); recording is then the path it holds.
    static bool isLockFile(const std::string& file, std::string* recording = nullptr);
    // Whether a recorder of this or another live process holds that path.
    static bool isHeld(const std::string& path);

private:
    RecordingName(std::string path, std::string suffix, int lockFd)
        : m_path(std::move(path)), m_suffix(std::move(suffix)), m_lockFd(lockFd)
    {
    }
    std::string m_path;
    std::string m_suffix;
    int m_lockFd = -1; // the flocked lock file; -1 when the name is held in this process only
};
