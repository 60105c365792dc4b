#pragma once

// A monitoring player on the default output: opened with the stream's PCM format, fed blocks
// with their time stamps, asked how far playback has come and how much is still queued.
class AudioPlayBase {
public:
    virtual ~AudioPlayBase();
    virtual bool Create(int rate, int channels, int bits);
    virtual void Stop();
    virtual void Write(const void* data, int length, double timeMs);
    virtual double GetPlayPosition();
    virtual double GetQueuedDuration();
};

// The sound-server player with the modern platform interfaces, else the ALSA player. The
// caller owns it.
AudioPlayBase* createAudioPlayer();
