#pragma once

// The receivers through which the device-path decoders hand back what they decoded. The
// buffers belong to the decoder and are reused by its next call; receivers copy what they keep.

#include <cstdint>

class VideoCallbackReceive {
public:
    virtual ~VideoCallbackReceive() = default;
    virtual void receiveVideo(double timeMs, int bytes, const uint8_t* data, int width, int height,
                              int pixelFormat, int rowBytes, int reserved) = 0;
};

class AudioCallbackReceive {
public:
    virtual ~AudioCallbackReceive() = default;
    virtual void receiveAudio(double timeMs, int bytes, const uint8_t* data, int channels, int sampleFormat,
                              int sampleRate) = 0;
};
