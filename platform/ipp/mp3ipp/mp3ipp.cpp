// Stand-in of the IPP MP3 encoder library over LAME. 16-bit interleaved PCM in, MP3 frames out.

#include <lame/lame.h>

#include <cstdint>
#include <new>

#define MP3IPP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Mp3Encoder {
    lame_global_flags* lame = nullptr;
    int channels = 0;
    int bits = 0;
    int rate = 0;
    int bitrate = 0;
};

void closeLame(Mp3Encoder* e)
{
    if (e->lame)
        lame_close(e->lame);
    e->lame = nullptr;
}

int openLame(Mp3Encoder* e)
{
    closeLame(e);
    e->lame = lame_init();
    if (!e->lame)
        return -2;
    lame_set_num_channels(e->lame, e->channels);
    lame_set_in_samplerate(e->lame, e->rate);
    lame_set_out_samplerate(e->lame, e->rate);
    lame_set_brate(e->lame, e->bitrate);
    lame_set_mode(e->lame, e->channels == 1 ? MONO : JOINT_STEREO);
    lame_set_bWriteVbrTag(e->lame, 0);
    if (lame_init_params(e->lame) < 0) {
        closeLame(e);
        return -1;
    }
    return 0;
}

} // namespace

MP3IPP_EXPORT void* mp3ippCreateEncoder()
{
    return new (std::nothrow) Mp3Encoder;
}

// channels 1 or 2, 16 bits per sample, bitrate in kbit/s. 0 on success.
MP3IPP_EXPORT int mp3ippInitEncoder(void* handle, int channels, int bitsPerSample, int sampleRate, int bitrate)
{
    auto* e = static_cast<Mp3Encoder*>(handle);
    if (!e || (channels != 1 && channels != 2) || bitsPerSample != 16 || sampleRate <= 0 || bitrate <= 0)
        return -1;
    e->channels = channels;
    e->bits = bitsPerSample;
    e->rate = sampleRate;
    e->bitrate = bitrate;
    return openLame(e);
}

// Encodes inputBytes of interleaved PCM. *outputBytes holds the output buffer's capacity on entry
// and the MP3 bytes written on return; *samplesPerChannel the frames taken. 0 on success, -1 on
// bad arguments, -3 when the output buffer is too small.
MP3IPP_EXPORT int mp3ippEncodeSample(void* handle, const void* input, int inputBytes, unsigned char* output,
                                     int* outputBytes, int* samplesPerChannel)
{
    auto* e = static_cast<Mp3Encoder*>(handle);
    if (!e || !e->lame || inputBytes < 0 || (inputBytes > 0 && !input) || !output || !outputBytes ||
        *outputBytes < 0)
        return -1;
    const int frames = inputBytes / (2 * e->channels);
    const int capacity = *outputBytes;
    *outputBytes = 0;
    if (samplesPerChannel)
        *samplesPerChannel = frames;
    if (frames == 0)
        return 0;
    // LAME's worst case for a block: 1.25 x samples + 7200 bytes
    if (capacity < frames * 5 / 4 + 7200)
        return -3;
    auto* pcm = static_cast<short*>(const_cast<void*>(input)); // LAME reads it only
    const int n = e->channels == 2 ? lame_encode_buffer_interleaved(e->lame, pcm, frames, output, capacity)
                                   : lame_encode_buffer(e->lame, pcm, pcm, frames, output, capacity);
    if (n < 0)
        return n == -1 ? -3 : -1;
    *outputBytes = n;
    return 0;
}

MP3IPP_EXPORT void mp3ippReleaseEncoder(void* handle)
{
    auto* e = static_cast<Mp3Encoder*>(handle);
    if (!e)
        return;
    closeLame(e);
    delete e;
}

// Starts a new stream with the same parameters (what is still buffered is dropped).
MP3IPP_EXPORT int mp3ippRefreshEncoder(void* handle)
{
    auto* e = static_cast<Mp3Encoder*>(handle);
    if (!e || !e->lame)
        return -1;
    return openLame(e);
}

MP3IPP_EXPORT int mp3ippGetEncoderParams(void* handle, int* channels, int* bitsPerSample, int* sampleRate,
                                         int* bitrate, int* frameSamples, int* delaySamples)
{
    auto* e = static_cast<Mp3Encoder*>(handle);
    if (!e || !e->lame || !channels || !bitsPerSample || !sampleRate || !bitrate || !frameSamples || !delaySamples)
        return -1;
    *channels = e->channels;
    *bitsPerSample = e->bits;
    *sampleRate = e->rate;
    *bitrate = e->bitrate;
    *frameSamples = lame_get_framesize(e->lame);
    *delaySamples = lame_get_encoder_delay(e->lame);
    return 0;
}
