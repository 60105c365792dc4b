#pragma once
// What a recorder box makes of its input: a moving test picture encoded to H.264 (libx264,
// one Annex B NAL unit per output entry) and a stereo-or-more tone encoded to AAC with ADTS
// headers (libavcodec). Frame n of the picture and block n of the tone are always the same.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace h264pro {

struct EncodingSettings {
    std::uint32_t width = 0, height = 0;
    int ticksPerFrame = 1000, ticksPerSecond = 30000; // frame rate of the input mode
    bool interlacedInput = false;
    std::string profile = "baseline";                 // baseline, main or high
    bool bFrames = false;
    int audioChannels = 2;
    int audioSampleRate = 48000;
    int videoKbps = 6000;
    int audioKbps = 128;
};

// One encoded unit with its time in the unit's own scale (video: frame index; audio: sample
// index at the audio sample rate).
struct EncodedUnit {
    std::vector<std::uint8_t> bytes;
    std::int64_t time = 0;
};

class BoxEncoder {
public:
    static constexpr int kAudioFrameSamples = 1024;
    static constexpr double kToneHz = 1000.0;

    BoxEncoder();
    ~BoxEncoder();
    BoxEncoder(const BoxEncoder&) = delete;
    BoxEncoder& operator=(const BoxEncoder&) = delete;

    // False (with `error` set) when either encoder cannot be opened with these settings.
    bool open(const EncodingSettings& settings, std::string* error = nullptr);
    void close();
    bool isOpen() const;
    const EncodingSettings& settings() const { return m_settings; }

    // Encodes the next picture; its NAL units (start code first) go to `out`, each stamped with
    // the picture's index.
    bool encodeVideo(std::vector<EncodedUnit>& out);
    // Encodes the next tone block; the finished ADTS frames go to `out` stamped with their first
    // sample's index.
    bool encodeAudio(std::vector<EncodedUnit>& out);
    std::int64_t videoFramesIn() const { return m_framesIn; }
    std::int64_t audioSamplesIn() const { return m_samplesIn; }

    // The test picture: frame `index` of a `width` x `height` I420 picture into `out`.
    static void drawPicture(std::int64_t index, int width, int height, std::vector<std::uint8_t>& out);

private:
    struct Codecs;
    std::unique_ptr<Codecs> m_codecs;
    EncodingSettings m_settings;
    std::int64_t m_framesIn = 0;
    std::int64_t m_samplesIn = 0;
    std::int64_t m_audioOut = 0;
    std::vector<std::uint8_t> m_picture;
};

} // namespace h264pro
