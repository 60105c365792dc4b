#pragma once

#include "core/Packet.h"
#include "core/SampleFormat.h"

// A block of interleaved audio samples (raw PCM) or of encoded audio (codec other than PCM).
class AudioFrame : public Packet {
public:
    enum Codec : int { Pcm = 1, Mp3 = 2, Adpcm = 3, Nellymoser = 4, Aac = 5 };

    AudioFrame(int length, int tag, PacketMemoryAllocator* allocator = nullptr);
    ~AudioFrame() override;

    // A new frame of length bytes with this frame's tag and header (everything but the
    // from-grabber flag); the samples are not copied.
    AudioFrame* createLike(int length, PacketMemoryAllocator* allocator) const;

    int64_t deviceTime = 0;     // device clock time of the block, ms (first 64-bit time field)
    int64_t secondTime = 0;     // second 64-bit time field, carried along
    int64_t sampleCount = 0;    // frames of audio in the buffer, when known
    int64_t samplePosition = 0; // running position in frames at the frame's rate
    int channels = 0;
    int sampleRate = 0;         // Hz
    int sampleFormat = SampleFormatMax;
    double gain = 1.0;
    int sourceId = 0;           // device or recorder the samples came from
    int sourceKind = 0;         // 1 WinMM/loopback, 2 capture device, 4 capture endpoint/filler
    uint8_t fromGrabber = 0;    // set when the audio grabber took the frame from a recorder
    uint8_t mute = 0;           // the next convertor pass zeroes the samples
    int codec = Pcm;
};
