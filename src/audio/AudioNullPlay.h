#pragma once

#include <memory>

class AudioPlayWas;

// Endless silence on the default output while a broadcast runs, so that an output which
// would otherwise fall idle keeps its loopback capture delivering.
class AudioNullPlay {
public:
    AudioNullPlay();
    ~AudioNullPlay();
    AudioNullPlay(const AudioNullPlay&) = delete;
    AudioNullPlay& operator=(const AudioNullPlay&) = delete;

    bool Play();
    bool Stop();
    bool isPlaying() const { return m_player != nullptr; }

private:
    std::unique_ptr<AudioPlayWas> m_player;
};
