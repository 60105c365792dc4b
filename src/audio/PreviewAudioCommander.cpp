#include "audio/PreviewAudioCommander.h"

#include "audio/AudioEnvironment.h"
#include "audio/AudioPlayBase.h"
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/SampleFormat.h"
#include "core/settings/QuorvanSettings.h"

struct PreviewAudioCommander::Handled : CommandList<Traced<AudioPreviewSetCmd>> {};

PreviewAudioCommander::PreviewAudioCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, false), m_factory(&createAudioPlayer)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

PreviewAudioCommander::~PreviewAudioCommander() { dropPlayer(); }

void PreviewAudioCommander::setFallbackFormat(int sampleRate, int channels)
{
    m_fallbackRate = sampleRate;
    m_fallbackChannels = channels;
}

void PreviewAudioCommander::dropPlayer()
{
    if (!m_player)
        return;
    m_player->Stop();
    m_player.reset();
}

void PreviewAudioCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("PreviewAudioCommander::StartBroadcast");
    dropPlayer();
    m_sampleRate = m_fallbackRate;
    m_channels = m_fallbackChannels;
    if (settings::QuorvanSettings* root = audio_env::settingsRoot()) {
        auto general = root->getCurrentGeneralSettings();
        m_sampleRate = general->getAudioSamplesPerSeconds();
        m_channels = general->getAudioNumChannels();
        m_enabled = root->getGlobalSettings()->getPreviewAudio();
    }
    m_openFailed = false;
    m_formatLogged = false;
    CommandTarget::OnStartCommandPacket(packet);
}

void PreviewAudioCommander::OnStopCommandPacket()
{
    log("PreviewAudioCommander::StopBroadcast");
    dropPlayer();
    CommandTarget::OnStopCommandPacket();
}

void PreviewAudioCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (!packet)
        return;
    if (packet->type == Packet::Audio) {
        auto* frame = static_cast<AudioFrame*>(packet);
        if (!m_enabled) {
            dropPlayer();
        } else if (!m_player && !m_openFailed && m_factory) {
            m_player.reset(m_factory());
            if (m_player && !m_player->Create(m_sampleRate, m_channels, 16)) {
                logf2("PreviewAudioCommander: the audio player cannot play %d Hz, %d channels", m_sampleRate, m_channels);
                dropPlayer();
                m_openFailed = true;
            }
        }
        if (m_player && frame->data && frame->length > 0) {
            if (frame->sampleFormat == SampleS16Le && frame->sampleRate == m_sampleRate && frame->channels == m_channels) {
                m_player->Write(frame->data, frame->length, frame->timeStamp);
            } else if (!m_formatLogged) {
                logf3("PreviewAudioCommander: frame not played (format %d, %d Hz, %d channels)", frame->sampleFormat,
                      frame->sampleRate, frame->channels);
                m_formatLogged = true;
            }
        }
    }
    sendPacket(packet, inPin);
}

void PreviewAudioCommander::on(const AudioPreviewSetCmd& c)
{
    m_enabled = c.monitor;
    if (m_enabled)
        m_openFailed = false;
}
