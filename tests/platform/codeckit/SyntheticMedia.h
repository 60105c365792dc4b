#pragma once

// Synthetic pictures and sound for the codec tests, and the helpers that hand them to the
// outside decoders (ffmpeg, ffprobe).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace synthetic {

// A YUV 4:2:0 planar picture (pitch = width): a diagonal gradient that moves with the index and
// a bright square that crosses the picture, so consecutive pictures differ but code well.
inline void yuvPicture(int width, int height, int index, std::vector<uint8_t>& out)
{
    out.resize(static_cast<size_t>(width) * height * 3 / 2);
    uint8_t* y = out.data();
    uint8_t* u = y + static_cast<size_t>(width) * height;
    uint8_t* v = u + static_cast<size_t>(width / 2) * (height / 2);
    const int boxX = (index * 7) % (width > 32 ? width - 32 : 1);
    const int boxY = (index * 3) % (height > 32 ? height - 32 : 1);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const bool box = c >= boxX && c < boxX + 32 && r >= boxY && r < boxY + 32;
            y[r * width + c] = box ? 235 : static_cast<uint8_t>(16 + ((c + r + index * 2) % 200));
        }
    for (int r = 0; r < height / 2; ++r)
        for (int c = 0; c < width / 2; ++c) {
            u[r * (width / 2) + c] = static_cast<uint8_t>(128 + ((c - index) % 40));
            v[r * (width / 2) + c] = static_cast<uint8_t>(100 + ((r + index) % 50));
        }
}

// PSNR of the luma planes of two pictures of the same size.
inline double lumaPsnr(const uint8_t* a, const uint8_t* b, int width, int height, int pitchB)
{
    double se = 0;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const double d = double(a[r * width + c]) - double(b[r * pitchB + c]);
            se += d * d;
        }
    const double mse = se / (double(width) * height);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Interleaved 16-bit PCM: 440 Hz on the first channel, 660 Hz on the others, at 0.3 full scale.
inline std::vector<int16_t> tone(int rate, int channels, int frames, int64_t firstFrame = 0)
{
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double f = c == 0 ? 440.0 : 660.0;
            const double t = double(firstFrame + i) / rate;
            pcm[static_cast<size_t>(i) * channels + c] =
                static_cast<int16_t>(std::lrint(0.3 * 32767.0 * std::sin(2.0 * M_PI * f * t)));
        }
    return pcm;
}

// Best signal-to-noise ratio (dB) of test against reference over the lags 0..maxLag frames
// (test delayed by the lag), measured over the frames from skip on where both have data.
inline double bestSnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& test,
                        int channels, int maxLag, int skip, int* bestLagOut = nullptr)
{
    double best = -1e9;
    const size_t refFrames = reference.size() / channels;
    const size_t testFrames = test.size() / channels;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double sig = 0, noise = 0;
        for (size_t i = static_cast<size_t>(skip); i + lag < testFrames && i < refFrames; ++i)
            for (int c = 0; c < channels; ++c) {
                const double r = reference[i * channels + c];
                const double t = test[(i + lag) * channels + c];
                sig += r * r;
                noise += (r - t) * (r - t);
            }
        if (sig > 0 && noise > 0) {
            const double snr = 10.0 * std::log10(sig / noise);
            if (snr > best) {
                best = snr;
                if (bestLagOut)
                    *bestLagOut = lag;
            }
        }
    }
    return best;
}

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a fixed command line of the test (no outside input reaches it) and returns its stdout.
inline CommandResult run(const std::string& command)
{
    CommandResult result;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return result;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        result.output.append(buf, n);
    result.status = pclose(p);
    return result;
}

inline bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> readFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

// An ADTS header for a raw access unit, built from the AudioSpecificConfig's fields.
inline void appendAdts(std::vector<uint8_t>& out, const uint8_t asc[2], const uint8_t* unit, int size)
{
    const int objectType = asc[0] >> 3;
    const int sfi = ((asc[0] & 7) << 1) | (asc[1] >> 7);
    const int channels = (asc[1] >> 3) & 0xF;
    const int total = size + 7;
    const uint8_t h[7] = {0xFF, 0xF1,
                          static_cast<uint8_t>(((objectType - 1) << 6) | (sfi << 2) | (channels >> 2)),
                          static_cast<uint8_t>(((channels & 3) << 6) | (total >> 11)),
                          static_cast<uint8_t>((total >> 3) & 0xFF),
                          static_cast<uint8_t>(((total & 7) << 5) | 0x1F), 0xFC};
    out.insert(out.end(), h, h + 7);
    out.insert(out.end(), unit, unit + size);
}

// Decodes an audio file with ffmpeg into interleaved 16-bit PCM; empty when ffmpeg fails.
inline std::vector<int16_t> ffmpegDecodePcm(const std::string& path, int channels, int rate)
{
    const std::string out = path + ".pcm";
    const CommandResult r = run("ffmpeg -v error -y -i " + path + " -f s16le -ac " + std::to_string(channels) +
                                " -ar " + std::to_string(rate) + " " + out);
    std::vector<int16_t> pcm;
    if (r.status == 0) {
        const std::vector<uint8_t> raw = readFile(out);
        pcm.resize(raw.size() / 2);
        std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    }
    std::remove(out.c_str());
    return pcm;
}

// Counts the frame lines of an "ffmpeg -f framemd5" listing.
inline int framemd5Count(const std::string& listing)
{
    int count = 0;
    size_t pos = 0;
    while (pos < listing.size()) {
        size_t eol = listing.find('\n', pos);
        if (eol == std::string::npos)
            eol = listing.size();
        if (eol > pos && listing[pos] != '#')
            ++count;
        pos = eol + 1;
    }
    return count;
}

// The frames of a "ffprobe -show_entries frame=key_frame,pict_type -of csv=p=0" listing.
struct FrameListing {
    int frames = 0;
    int bFrames = 0;
    std::vector<int> keyFrames; // indexes
};

inline FrameListing parseFrameListing(const std::string& listing)
{
    FrameListing result;
    for (size_t pos = 0; pos < listing.size();) {
        size_t eol = listing.find('\n', pos);
        if (eol == std::string::npos)
            eol = listing.size();
        const std::string line = listing.substr(pos, eol - pos);
        if (!line.empty()) {
            if (line[0] == '1')
                result.keyFrames.push_back(result.frames);
            if (line.find('B') != std::string::npos)
                ++result.bFrames;
            ++result.frames;
        }
        pos = eol + 1;
    }
    return result;
}

} // namespace synthetic
