#pragma once
// The encoder fan-out's debugging aid: raw planar 4:2:0 pictures saved as JPEG files, one file
// per picture, in a sub-folder named by the time the broadcast started. A failed save costs a
// log line, never the picture's way to the encoder.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VideoFrame;

// Local wall-clock time as the dump's folder and file names show it.
struct LocalTime {
    int year = 0; // four digits
    int month = 0; // 1 ... 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    static LocalTime now();
};

class FrameDump {
public:
    using Clock = std::function<LocalTime()>;
    static constexpr int kQuality = 75;

    explicit FrameDump(Clock clock = &LocalTime::now);

    // At each broadcast start, with the image_debug_folder setting: an empty folder turns the
    // dump off. Otherwise the counter restarts and a "jpeg_<date>-<time>" sub-folder is made;
    // when it cannot be made the files go into the folder itself.
    void begin(const std::string& folder);

    // Saves a picture of pixel type 5 (planar 4:2:0) under the next number; other types and
    // pictures whose buffer does not hold their size are skipped. True when a file was written.
    bool save(const VideoFrame& frame);

    bool enabled() const { return m_enabled; }
    // The folder of the current dump, ending in "/".
    const std::string& folder() const { return m_folder; }
    // Pictures saved since the start.
    int count() const { return m_count; }

private:
    // Logs the first failure after a start or a successful save; the rest would flood the log
    // at the frame rate.
    void reportFailure(const char* reason);

    Clock m_clock;
    bool m_enabled = false;
    bool m_failureReported = false;
    int m_count = 0;
    std::string m_folder;
    std::vector<uint8_t> m_rgb; // conversion buffer: grown on demand, never shrunk
    std::vector<char> m_path;   // file name buffer, sized at the start
};
