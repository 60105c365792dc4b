#pragma once
// The name of a recording being written, held for as long as it is written. Recorders of
// several profiles open their files at the same moment, often in one folder and with equal
// name parts (same second, same bitrate): each takes a name no other recording holds and no
// file on disk has, by a suffix "_2", "_3", ... after the stem.
#include <memory>
#include <string>

class RecordingName {
public:
    // stem: the path without extension; the name taken is stem + suffix() + extension.
    static std::unique_ptr<RecordingName> claim(const std::string& stem, const std::string& extension = ".mp4");
    ~RecordingName();
    RecordingName(const RecordingName&) = delete;
    RecordingName& operator=(const RecordingName&) = delete;

    const std::string& path() const { return m_path; }
    const std::string& suffix() const { return m_suffix; }
    // Whether a recording being written has that path.
    static bool isHeld(const std::string& path);
    // Whether the file is a table file ("<path>_...") of a recording being written.
    static bool isTableOfHeld(const std::string& file);

private:
    RecordingName(std::string path, std::string suffix) : m_path(std::move(path)), m_suffix(std::move(suffix)) {}
    std::string m_path;
    std::string m_suffix;
};
