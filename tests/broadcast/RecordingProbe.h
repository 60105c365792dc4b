#pragma once
// What ffprobe and ffmpeg make of a recording the ingest wrote: its streams, the times and key
// flags of its packets, whether it decodes cleanly, and the pitch and loudness of its decoded sound.
#include "tools/rtmp/FlvFile.h"
#include "tools/rtmp/Subprocess.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace broadcasttest {

struct StreamInfo {
    std::string type;  // video, audio
    std::string codec; // h264, aac
    int width = 0, height = 0;
    double frameRate = 0.0; // the stream's nominal rate
    int sampleRate = 0, channels = 0;
};

struct PacketInfo {
    double time = 0.0; // seconds
    double duration = 0.0;
    long long bytes = 0; // coded size
    bool key = false;
};

struct Recording {
    std::vector<StreamInfo> streams;
    std::vector<PacketInfo> video, audio;
    std::string decodeErrors;
    bool decodes = false;

    const StreamInfo* stream(const std::string& type) const
    {
        for (const StreamInfo& s : streams)
            if (s.type == type)
                return &s;
        return nullptr;
    }
    int count(const std::string& type) const
    {
        int n = 0;
        for (const StreamInfo& s : streams)
            n += s.type == type;
        return n;
    }
    double span(const std::vector<PacketInfo>& p) const
    {
        return p.empty() ? 0.0 : p.back().time + p.back().duration - p.front().time;
    }
};

inline std::vector<std::string> splitCsv(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ','))
        out.push_back(field);
    return out;
}

inline double rationalValue(const std::string& text)
{
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return std::atof(text.c_str());
    const double den = std::atof(text.c_str() + slash + 1);
    return den == 0.0 ? 0.0 : std::atof(text.substr(0, slash).c_str()) / den;
}

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            out.push_back(line);
    return out;
}

inline std::vector<PacketInfo> probePackets(const std::string& file, const std::string& work, const char* select)
{
    const std::string out = work + "/packets.csv";
    rtmptest::run({"ffprobe", "-v", "error", "-select_streams", select, "-show_entries",
                   "packet=pts_time,duration_time,size,flags", "-of", "csv=p=0", file},
                  out);
    std::vector<PacketInfo> packets;
    // ffprobe writes the fields in its own order, whatever the order asked.
    for (const std::string& line : lines(rtmptest::readFile(out))) {
        const auto f = splitCsv(line);
        if (f.size() < 4)
            continue;
        PacketInfo p;
        p.time = std::atof(f[0].c_str());
        p.duration = std::atof(f[1].c_str());
        p.bytes = std::atoll(f[2].c_str());
        p.key = f[3].find('K') != std::string::npos;
        packets.push_back(p);
    }
    return packets;
}

// The streams ffprobe finds in a file, or in a live stream given by its URL (read for at most
// 15 s without data).
inline std::vector<StreamInfo> probeStreams(const std::string& input, const std::string& work)
{
    std::vector<StreamInfo> streams;
    const std::string out = work + "/streams.csv";
    std::vector<std::string> command{"ffprobe", "-v", "error"};
    if (input.find("://") != std::string::npos)
        command.insert(command.end(), {"-rw_timeout", "15000000"});
    command.insert(command.end(), {"-show_entries", "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels",
                                   "-of", "csv=p=0:nk=0", input});
    rtmptest::run(command, out);
    // Lines carry key=value pairs, in ffprobe's order, whatever the stream type.
    for (const std::string& line : lines(rtmptest::readFile(out))) {
        StreamInfo s;
        for (const std::string& pair : splitCsv(line)) {
            const size_t eq = pair.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
            if (key == "codec_type")
                s.type = value;
            else if (key == "codec_name")
                s.codec = value;
            else if (key == "width")
                s.width = std::atoi(value.c_str());
            else if (key == "height")
                s.height = std::atoi(value.c_str());
            else if (key == "r_frame_rate")
                s.frameRate = rationalValue(value);
            else if (key == "sample_rate")
                s.sampleRate = std::atoi(value.c_str());
            else if (key == "channels")
                s.channels = std::atoi(value.c_str());
        }
        streams.push_back(s);
    }
    return streams;
}

inline Recording probeRecording(const std::string& file, const std::string& work)
{
    Recording r;
    r.streams = probeStreams(file, work);
    r.video = probePackets(file, work, "v");
    r.audio = probePackets(file, work, "a");
    r.decodes = rtmptest::decodesCleanly(file, work + "/decode.txt", r.decodeErrors);
    return r;
}

// One picture of a recording `at` seconds in, as RGB24 rows (also written to `out`); empty when
// none of w x h decodes.
inline std::string pictureAt(const std::string& file, double at, const std::string& out, int w, int h)
{
    rtmptest::run({"ffmpeg", "-v", "error", "-y", "-ss", std::to_string(at), "-i", file, "-frames:v", "1", "-f", "rawvideo",
                   "-pix_fmt", "rgb24", out});
    std::string bytes = rtmptest::readFile(out);
    if (bytes.size() != std::size_t(w) * h * 3)
        return {};
    return bytes;
}

// Keeps the RGB24 picture that pictureAt wrote to rgbFile as a PNG for a person to look at.
inline void keepPictureAsPng(const std::string& rgbFile, int w, int h, const std::string& png)
{
    rtmptest::run({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                   std::to_string(w) + "x" + std::to_string(h), "-i", rgbFile, png});
}

// The sound of a recording as mono 16-bit samples at `rate`.
inline std::vector<int16_t> decodeSound(const std::string& file, const std::string& work, int rate)
{
    const std::string pcm = work + "/sound.pcm";
    rtmptest::run({"ffmpeg", "-v", "error", "-y", "-i", file, "-vn", "-ac", "1", "-ar", std::to_string(rate), "-f",
                   "s16le", pcm});
    const std::string bytes = rtmptest::readFile(pcm);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

// The loudness of a recording's sound as ffmpeg's volumedetect measures it, in dB of full scale
// (silence decodes at about -91); both 1.0 when the file has no sound that decodes.
struct Loudness {
    double mean = 1.0, max = 1.0;
};

inline Loudness loudnessOf(const std::string& file, const std::string& work)
{
    const std::string out = work + "/volumedetect.txt";
    rtmptest::run({"ffmpeg", "-nostdin", "-v", "info", "-i", file, "-vn", "-af", "volumedetect", "-f", "null", "-"}, out,
                  out);
    Loudness l;
    const auto valueAfter = [](const std::string& line, const char* name, double& value) {
        const size_t at = line.find(name);
        if (at != std::string::npos)
            value = std::atof(line.c_str() + at + std::strlen(name));
    };
    for (const std::string& line : lines(rtmptest::readFile(out))) {
        valueAfter(line, "mean_volume: ", l.mean);
        valueAfter(line, "max_volume: ", l.max);
    }
    return l;
}

struct Pitch {
    double frequency = 0.0; // from the rising zero crossings of the sounding stretches
    double rms = 0.0;       // of the sounding stretches
    double soundFrom = -1.0; // seconds into the recording where the sound begins
};

// The pitch of the sound, judged on 10 ms windows that carry more than a whisper, so that the
// silence before the sound starts (or a stretch lost on the way) cannot blur it. Where a sounding
// stretch begins or ends (the show's first and last moments, a gap), the audio codec rings: a
// sound that starts or stops between two samples comes out with a faint burst of high
// frequencies beside it, so the pitch is counted on the windows inside a stretch only.
inline Pitch measurePitch(const std::vector<int16_t>& samples, int rate)
{
    Pitch p;
    const size_t window = static_cast<size_t>(rate / 100);
    struct Window {
        double energy = 0.0;
        size_t crossings = 0;
        bool sounding = false;
    };
    std::vector<Window> windows;
    for (size_t at = 1; at + window <= samples.size(); at += window) {
        Window w;
        for (size_t i = at; i < at + window; ++i) {
            w.energy += double(samples[i]) * samples[i];
            w.crossings += samples[i - 1] < 0 && samples[i] >= 0;
        }
        w.sounding = std::sqrt(w.energy / double(window)) >= 300.0;
        if (w.sounding && p.soundFrom < 0.0)
            p.soundFrom = double(at) / rate;
        windows.push_back(w);
    }
    double energy = 0.0;
    size_t crossings = 0, sounding = 0, inside = 0;
    for (size_t k = 0; k < windows.size(); ++k) {
        if (!windows[k].sounding)
            continue;
        energy += windows[k].energy;
        ++sounding;
        if (k > 0 && k + 1 < windows.size() && windows[k - 1].sounding && windows[k + 1].sounding) {
            crossings += windows[k].crossings;
            ++inside;
        }
    }
    if (sounding == 0)
        return p;
    p.rms = std::sqrt(energy / double(sounding * window));
    if (inside > 0)
        p.frequency = double(crossings) * rate / double(inside * window);
    return p;
}

} // namespace broadcasttest
