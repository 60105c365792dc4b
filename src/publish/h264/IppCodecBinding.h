#pragma once

// The IPP codec libraries, bound at run time by name: the one-time initialisation of the
// H.264 runtime and the call wrappers of the MP3 encoder library.

// Start-up: loads "h264ipp.dll" and runs its h264ippStaticInit. Missing library or entry:
// nothing is called and start-up goes on.
void loadH264IppRuntime();
// Exit: unloads the runtime when it was loaded.
void unloadH264IppRuntime();

// The MP3 encoder library's entry points (process-wide, filled by Mp3IppEncoderLib::load).
using Mp3IppCreateEncoderFn = void* (*)();
using Mp3IppInitEncoderFn = int (*)(void*, int, int, int, int);
using Mp3IppEncodeSampleFn = int (*)(void*, const void*, int, unsigned char*, int*, int*);
using Mp3IppReleaseEncoderFn = void (*)(void*);
using Mp3IppRefreshEncoderFn = int (*)(void*);
using Mp3IppGetEncoderParamsFn = int (*)(void*, int*, int*, int*, int*, int*, int*);

extern Mp3IppCreateEncoderFn mp3ippCreateEncoder;
extern Mp3IppInitEncoderFn mp3ippInitEncoder;
extern Mp3IppEncodeSampleFn mp3ippEncodeSample;
extern Mp3IppReleaseEncoderFn mp3ippReleaseEncoder;
extern Mp3IppRefreshEncoderFn mp3ippRefreshEncoder;
extern Mp3IppGetEncoderParamsFn mp3ippGetEncoderParams;

// The bound MP3 encoder: its handle and the library's module. The wrappers pass the handle first
// and the caller's arguments unchanged, and return the entry point's result.
struct Mp3IppEncoderLib {
    void* encoder = nullptr;
    void* module = nullptr;

    // Loads "mp3ipp.dll", resolves the six entry points and creates the encoder; false (and
    // everything released) when any step fails.
    bool load();
    bool isLoaded() const { return encoder && module; }

    int initEncoder(int channels, int bitsPerSample, int sampleRate, int bitrate);
    // outputBytes: the output buffer's capacity on entry, the bytes written on return.
    int encodeSample(const void* input, int inputBytes, unsigned char* output, int* outputBytes,
                     int* samplesPerChannel);
    void releaseEncoder();
    int refreshEncoder();
    int getEncoderParams(int* channels, int* bitsPerSample, int* sampleRate, int* bitrate, int* frameSamples,
                         int* delaySamples);
    // Releases the encoder and unloads the library.
    void unload();
};
