#include "audio/AudioNullPlay.h"

#include "audio/AudioPlayWas.h"
#include "core/Log.h"

AudioNullPlay::AudioNullPlay() = default;

AudioNullPlay::~AudioNullPlay()
{
    if (m_player)
        Stop();
}

bool AudioNullPlay::Play()
{
    // a player that is given nothing plays silence for as long as it is open
    auto player = std::make_unique<AudioPlayWas>();
    if (!player->Create(44100, 1, 16))
        return false;
    m_player = std::move(player);
    return true;
}

bool AudioNullPlay::Stop()
{
    log("AudioNullPlay:: Stop() enter");
    if (m_player) {
        m_player->Stop();
        log("AudioNullPlay:: waveOutReset leave");
        m_player.reset();
        log("AudioNullPlay:: waveOutClose leave");
    }
    log("AudioNullPlay:: Stop() leave");
    return true;
}
