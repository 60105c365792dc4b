#include "pipeline/AudioVideoMuxerCommander.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/PacketQueue.h"
#include "os/Semaphore.h"
#include "pipeline/PipelineEnvironment.h"

namespace {
bool audioPresentFromEnvironment()
{
    const auto& env = pipelineEnvironment();
    return env.audioPresent ? env.audioPresent() : false;
}
} // namespace

struct AudioVideoMuxerCommander::Handled : CommandList<Traced<ForceResetCommanderOnStuckCmd>> {};

AudioVideoMuxerCommander::AudioVideoMuxerCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, false), m_audioPresent(&audioPresentFromEnvironment)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
    // The queues are this commander's own: nobody waits on their semaphore.
    auto unused = std::make_shared<Semaphore>(0);
    m_video = std::make_unique<PacketQueue>(unused);
    m_audio = std::make_unique<PacketQueue>(unused);
}

AudioVideoMuxerCommander::~AudioVideoMuxerCommander() = default;

void AudioVideoMuxerCommander::initialize()
{
    ShowInitializingProgressCmd progress;
    progress.text = "Initialize Muxer";
    executeAtPipelineRoot(progress);
}

void AudioVideoMuxerCommander::on(const ForceResetCommanderOnStuckCmd&)
{
    // Its enter and leave lines only.
}

int AudioVideoMuxerCommander::videoQueued() { return m_video->size(); }

int AudioVideoMuxerCommander::audioQueued() { return m_audio->size(); }

void AudioVideoMuxerCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (dropUnlessStarted(packet, "AudioVideoMuxerCommander"))
        return;
    if (!m_interleave) {
        sendPacket(packet, inPin);
        return;
    }
    MutexLocker lock(m_lock);
    if (packet->tag % 7 == 0)
        post(new NotifyAudioVideoMuxerInternalQueueSizeCmd(m_video->size(), m_audio->size(),
                                                            settings::qualityLevelNumber(m_profileIndex)));
    if (inPin == VideoPin) {
        m_newestVideo = packet->timeStamp;
        m_video->push(packet);
    } else {
        m_audio->push(packet);
    }
    while (!m_video->isEmpty() && !m_audio->isEmpty()) {
        m_lagLogged = false;
        if (m_audio->peek()->timeStamp > m_video->peek()->timeStamp)
            sendPacket(m_video->pop(), VideoPin);
        else
            sendPacket(m_audio->pop(), AudioPin);
    }
    releaseLaggingVideo();
}

void AudioVideoMuxerCommander::releaseLaggingVideo()
{
    if (!m_audio->isEmpty())
        return;
    while (Packet* front = m_video->peek()) {
        if (m_newestVideo - front->timeStamp <= kMaxAudioLagMs)
            break;
        if (!m_lagLogged) {
            logf2("AudioVideoMuxerCommander: audio lags more than %.0f ms behind the video (profile %d), "
                  "video goes on alone",
                  kMaxAudioLagMs, m_profileIndex);
            m_lagLogged = true;
        }
        sendPacket(m_video->pop(), VideoPin);
    }
}

void AudioVideoMuxerCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("AudioVideoMuxerCommander::OnStartCommandPacket");
    {
        MutexLocker lock(m_lock);
        m_video->clear();
        m_audio->clear();
        m_profileIndex = packet->profileIndex;
        m_interleave = m_audioPresent ? m_audioPresent() : false;
        m_lagLogged = false;
    }
    CommandTarget::OnStartCommandPacket(packet);
}

void AudioVideoMuxerCommander::OnStopCommandPacket()
{
    log("AudioVideoMuxerCommander::OnStopCommandPacket() enter");
    {
        MutexLocker lock(m_lock);
        m_interleave = false;
        while (Packet* p = m_video->pop())
            sendPacket(p, VideoPin);
        while (Packet* p = m_audio->pop())
            sendPacket(p, AudioPin);
        post(new NotifyAudioVideoMuxerInternalQueueSizeCmd(0, 0, settings::qualityLevelNumber(m_profileIndex)));
    }
    log("AudioVideoMuxerCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}
