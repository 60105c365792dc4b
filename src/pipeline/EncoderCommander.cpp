#include "pipeline/EncoderCommander.h"

#include "pipeline/PnsrCommander.h"
#include "publish/h264/H264vSoftsDecoderCommander.h"

#include "audio/encoder/MP3EncoderCommander.h"
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/Log.h"
#include "core/ThreadWrapperCommander.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "pipeline/PipelineEnvironment.h"
#include "pipeline/StageMarkers.h"
#include "publish/h264/H264vSoftsEncoderCommander.h"

#include <algorithm>
#include <cstring>

namespace {
TryToApplyVideoSettingsCmd tryCommandOf(const EncoderSlot& s)
{
    return TryToApplyVideoSettingsCmd(s.width, s.height, s.frameRate, s.vbr ? 1 : 0, s.bitrate, s.qualityOrCpu,
                                      s.keyFrameInterval, s.highProfile ? 1 : 0, s.fastRateControl ? 1 : 0);
}

void takeApplied(EncoderSlot& s, const TryToApplyVideoSettingsCmd& c)
{
    s.width = c.width;
    s.height = c.height;
    s.frameRate = c.frameRate;
    s.vbr = c.vbr != 0;
    s.bitrate = c.bitrate;
    s.qualityOrCpu = c.qualityOrCpu;
    s.keyFrameInterval = c.keyFrameInterval;
    s.highProfile = c.highProfile != 0;
    s.fastRateControl = c.fastRateControl != 0;
}

ApplyVideoSettingsCmd applyCommandOf(const EncoderSlot& s)
{
    return ApplyVideoSettingsCmd(s.width, s.height, s.frameRate, s.vbr ? 1 : 0, s.bitrate, s.qualityOrCpu,
                                 s.keyFrameInterval, s.highProfile ? 1 : 0, s.fastRateControl ? 1 : 0,
                                 s.highProfile ? 1 : 0);
}

void readLevel(EncoderSlot& s, settings::QuorvanSettings& root, int level)
{
    auto general = root.getGeneralSettings(level);
    auto h264 = root.getH264Settings(level);
    s.width = general->getWidgetWidth();
    s.height = general->getWidgetHeight();
    s.frameRate = general->getFramesPerSecond();
    s.qualityOrCpu = general->getQualityOrCpu();
    s.keyFrameInterval = general->getKeyFramesEvery();
    s.vbr = h264->getVbr();
    s.bitrate = h264->getVideoBitrate();
    s.highProfile = h264->getHighProfile();
    s.fastRateControl = h264->getFastRc();
}
} // namespace

EncoderCommander::Stages EncoderCommander::Stages::codecKit()
{
    Stages stages;
    stages.video = [](CommandTarget* parent) -> CommandTarget* {
        return new H264vSoftsEncoderCommander(parent, "H264vSoftsEncoderCommander");
    };
    stages.audio = [](CommandTarget* parent) -> CommandTarget* {
        return new MP3EncoderCommander(parent, "MP3EncoderCommander");
    };
    return stages;
}

EncoderCommander::EncoderCommander(CommandTarget* parent, const std::string& name, Stages stages)
    : CommandTarget(parent, name, false), m_stages(std::move(stages))
{
    log("Creating EncoderCommander");
    setKind(kKind);
    m_decoder = m_stages.decoder ? m_stages.decoder(this) : new H264vSoftsDecoderCommander(this, "H264vSoftsDecoderCommander");
    m_psnr = new PnsrCommander(this, "PnsrCommander");
    log("Creating EncoderCommander Done");
}

EncoderCommander::~EncoderCommander()
{
    for (EncoderSlot& slot : m_video) {
        slot.wrapper->stopThreads(false);
        removeChild(slot.wrapper.get());
        removeChild(slot.encoder.get());
    }
    for (AudioEncoderSlot& slot : m_audio) {
        slot.wrapper->stopThreads(false);
        removeChild(slot.wrapper.get());
        removeChild(slot.encoder.get());
    }
    removeChild(m_decoder);
    removeChild(m_psnr);
    delete m_decoder;
    delete m_psnr;
}

void EncoderCommander::initialize()
{
    ShowInitializingProgressCmd progress;
    progress.text = "Initialize Encoder";
    executeAtPipelineRoot(progress);
    buildSlots();
    CommandTarget::initialize();
}

void EncoderCommander::buildSlots()
{
    if (m_built)
        return;
    m_built = true;
    settings::QuorvanSettings* root = pipelineSettings();
    std::vector<int> levels = root ? root->getAllStreamLevels() : std::vector<int>{};
    std::vector<int> videoLevels = levels;
    if (root && root->getGlobalSettings()->getParallelStream())
        videoLevels.clear();
    m_multiProfile = !videoLevels.empty();
    if (videoLevels.empty())
        videoLevels = {10};
    // A single level needs one audio encoder as well: the same fallback as the video slots.
    if (levels.empty())
        levels = {10};
    for (int level : videoLevels) {
        EncoderSlot slot;
        slot.profileIndex = level;
        slot.encoder.reset(m_stages.video(this));
        slot.wrapper = std::make_shared<ThreadWrapperCommander>(this, "EncoderThreadWrapperCommander", true);
        m_video.push_back(std::move(slot));
    }
    for (int level : levels) {
        AudioEncoderSlot slot;
        slot.profileIndex = level;
        slot.encoder.reset(m_stages.audio(this));
        slot.wrapper = std::make_shared<ThreadWrapperCommander>(this, "EncoderThreadWrapperCommander", true);
        slot.wrapper->setKind(CommanderKind::WrapperAudio);
        m_audio.push_back(std::move(slot));
    }
    for (EncoderSlot& slot : m_video) {
        addChild(slot.wrapper.get());
        addChild(slot.encoder.get());
    }
    for (AudioEncoderSlot& slot : m_audio) {
        addChild(slot.wrapper.get());
        addChild(slot.encoder.get());
    }
    addChild(m_decoder);
    addChild(m_psnr);
}

// ---- start ------------------------------------------------------------------------------

void EncoderCommander::disconnectAll()
{
    disconnect(Video);
    if (m_qualityPath) {
        disconnect(MainCodedVideo);
        m_decoder->disconnect(H264vSoftsDecoderCommander::CodedOut);
        m_decoder->disconnect(H264vSoftsDecoderCommander::DecodedOut);
        m_psnr->disconnect(PnsrCommander::Decoded);
        m_psnr->disconnect(PnsrCommander::Original);
    }
    for (std::size_t k = 0; k < m_video.size(); ++k) {
        disconnect(kRoutingPin + static_cast<int>(k));
        m_video[k].wrapper->disconnect(VideoPin);
        m_video[k].encoder->disconnect(VideoPin);
    }
    for (int k = 0; k < m_audioCount; ++k) {
        AudioEncoderSlot& slot = m_audio[static_cast<std::size_t>(k)];
        slot.enabled = false;
        slot.outPin = -1;
        disconnect(kFirstAudioPin + k);
        slot.wrapper->disconnect(AudioPin);
        slot.encoder->disconnect(StreamPin);
    }
    m_audioCount = 0;
    m_audioStreams = 0;
    for (std::atomic<unsigned>& shared : m_sharedSound)
        shared.store(0, std::memory_order_relaxed);
}

void EncoderCommander::applySingleLevel(int level)
{
    m_multiProfile = false;
    if (m_video.empty())
        return;
    EncoderSlot& slot = m_video[0];
    slot.main = true;
    slot.enabled = true;
    if (settings::QuorvanSettings* root = pipelineSettings())
        readLevel(slot, *root, level);
    TryToApplyVideoSettingsCmd attempt = tryCommandOf(slot);
    executeAtPipelineRoot(attempt);
    takeApplied(slot, attempt);
    ApplyVideoSettingsCmd apply = applyCommandOf(slot);
    executeAtPipelineRoot(apply);
    SetEncoderProfileCmd profile(settings::qualityLevelNumber(level), 1);
    executeAtPipelineRoot(profile);
}

void EncoderCommander::applyMultiStreamSettings(int level)
{
    settings::QuorvanSettings* root = pipelineSettings();
    const std::vector<int> streams = root->getStreamLevels(level);
    auto current = root->getGeneralSettings(level);
    const int width = current->getWidgetWidth();
    const int height = current->getWidgetHeight();
    for (EncoderSlot& slot : m_video) {
        slot.enabled = std::find(streams.begin(), streams.end(), slot.profileIndex) != streams.end();
        if (!slot.enabled)
            continue;
        readLevel(slot, *root, slot.profileIndex);
        slot.main = slot.width == width && slot.height == height;
        slot.wrapper->setKind(slot.main ? CommanderKind::WrapperMainVideo : CommanderKind::WrapperPlainVideo);
        TryToApplyVideoSettingsCmd attempt = tryCommandOf(slot);
        slot.encoder->execCommand(&attempt);
        takeApplied(slot, attempt);
        ApplyVideoSettingsCmd apply = applyCommandOf(slot);
        slot.encoder->execCommand(&apply);
        SetEncoderProfileCmd profile(settings::qualityLevelNumber(slot.profileIndex), slot.main ? 1 : 0);
        slot.encoder->execCommand(&profile);
    }
}

void EncoderCommander::connectAll(int level)
{
    if (m_qualityPath) {
        // Raw pictures pass the PSNR stage on their way back in; the main profile's coded
        // pictures pass the decoder, whose pictures go to the PSNR stage and then to in 5.
        using Decoder = H264vSoftsDecoderCommander;
        connect(m_psnr, Video, PnsrCommander::Original);
        connect(m_decoder, MainCodedVideo, Decoder::CodedIn);
        m_decoder->connect(this, Decoder::CodedOut, CodedVideo);
        m_decoder->connect(m_psnr, Decoder::DecodedOut, PnsrCommander::Decoded);
        m_psnr->connect(this, PnsrCommander::Decoded, Measured);
        m_psnr->connect(this, PnsrCommander::Original, kRoutingPin);
    } else {
        connect(this, Video, kRoutingPin);
    }
    int pin = kRoutingPin;
    for (std::size_t k = 0; k < m_video.size(); ++k) {
        EncoderSlot& slot = m_video[k];
        if (!slot.enabled || (!m_multiProfile && k > 0))
            continue;
        slot.wrapper->setKind(slot.main ? CommanderKind::WrapperMainVideo : CommanderKind::WrapperPlainVideo);
        connect(slot.wrapper.get(), pin, VideoPin);
        slot.wrapper->connect(slot.encoder.get(), VideoPin, VideoPin);
        slot.encoder->connect(this, VideoPin, slot.main && m_qualityPath ? MainCodedVideo : CodedVideo);
        slot.outPin = pin++;
    }
    settings::QuorvanSettings* root = pipelineSettings();
    std::vector<int> levels = {level};
    if (m_multiStreamLevel && root)
        levels = root->getStreamLevels(level);
    // The sound an audio encoder makes for a level: what it reads of the level at its start.
    auto sameSound = [root](int a, int b) {
        if (!root)
            return a == b;
        auto x = root->getGeneralSettings(a), y = root->getGeneralSettings(b);
        return x->getAudioSamplesPerSeconds() == y->getAudioSamplesPerSeconds() &&
               x->getAudioNumChannels() == y->getAudioNumChannels() && x->getAudioBitrate() == y->getAudioBitrate();
    };
    auto levelKnown = [](int l) { return l >= 0 && l < settings::kQualityLevelCount; };
    int asked = 0;
    for (int level : levels) {
        ++asked;
        const AudioEncoderSlot* same = nullptr;
        for (int k = 0; k < m_audioCount && !same && levelKnown(level); ++k) {
            const AudioEncoderSlot& running = m_audio[static_cast<std::size_t>(k)];
            if (levelKnown(running.profileIndex) && sameSound(running.profileIndex, level))
                same = &running;
        }
        if (same) {
            m_sharedSound[static_cast<std::size_t>(same->profileIndex)].fetch_or(1u << level, std::memory_order_relaxed);
            ++m_audioStreams;
            logf2("EncoderCommander: level %d's sound is coded once with level %d's (the same settings)", level,
                  same->profileIndex);
            continue;
        }
        if (static_cast<std::size_t>(m_audioCount) >= m_audio.size())
            continue;
        AudioEncoderSlot& slot = m_audio[static_cast<std::size_t>(m_audioCount)];
        slot.enabled = true;
        slot.outPin = kFirstAudioPin + m_audioCount;
        slot.profileIndex = level;
        connect(slot.wrapper.get(), slot.outPin, AudioPin);
        slot.wrapper->connect(slot.encoder.get(), AudioPin, StreamPin);
        slot.encoder->connect(this, StreamPin, CodedAudio);
        ++m_audioCount;
        ++m_audioStreams;
    }
    if (asked > m_audioStreams)
        logf2("EncoderCommander: %d audio streams asked, %d audio encoders", asked,
              static_cast<int>(m_audio.size()));
}

void EncoderCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("EncoderCommander::OnStartCommandPacket");
    buildSlots();
    settings::QuorvanSettings* root = pipelineSettings();
    const int level = root ? root->getCurrentLevel() : 10;
    disconnectAll();
    m_qualityPath = root && root->getGlobalSettings()->getPsnrCalc();
    m_multiStreamLevel = settings::QuorvanSettings::isMultiStreamLevel(level);
    const bool parallel = root && root->getGlobalSettings()->getParallelStream();
    if (root && m_multiStreamLevel && !parallel) {
        m_multiProfile = true;
        applyMultiStreamSettings(level);
    } else {
        applySingleLevel(level);
    }
    connectAll(level);
    m_dump.begin(root ? std::string(root->getGlobalSettings()->getImageDebugFolder()) : std::string());
    CommandTarget::OnStartCommandPacket(packet);
}

void EncoderCommander::OnStopCommandPacket()
{
    log("EncoderCommander::OnStopCommandPacket() enter");
    log("EncoderCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

// ---- routing ----------------------------------------------------------------------------

void EncoderCommander::requestKeyFrame(int profile)
{
    const EncoderSlot* match = findSlotByProfile(profile);
    for (const EncoderSlot& slot : m_video) {
        if (!slot.enabled || (match && &slot != match))
            continue;
        if (auto* h264 = dynamic_cast<H264vSoftsEncoderCommander*>(slot.encoder.get()))
            h264->requestKeyFrame();
    }
}

const EncoderSlot* EncoderCommander::findSlotByProfile(int profile) const
{
    for (const EncoderSlot& slot : m_video)
        if (slot.profileIndex == profile && slot.enabled)
            return &slot;
    return nullptr;
}

namespace {
// A copy of an audio frame (its samples or its coded bytes) or of a marker for another stream,
// with that stream's profile index; null for another kind of packet, or when the pool has no
// room for the samples (reported).
Packet* copyForProfile(Packet* packet, int profileIndex)
{
    Packet* copy = nullptr;
    if (packet->type == Packet::Audio) {
        auto* audio = static_cast<AudioFrame*>(packet);
        AudioFrame* frame = audio->createLike(audio->length, pipelineAllocator());
        if (audio->length > 0 && !frame->data) {
            // An empty copy would reach the encoder as silence: that stream misses this frame.
            delete frame;
            reportNoMemory("EncoderCommander");
            return nullptr;
        }
        if (audio->length > 0)
            std::memcpy(frame->data, audio->data, static_cast<std::size_t>(audio->length));
        frame->timeStamp = audio->timeStamp;
        copy = frame;
    } else if (packet->type == Packet::Command) {
        copy = new CommandPacket(static_cast<CommandPacket*>(packet));
    }
    if (copy)
        copy->profileIndex = profileIndex;
    return copy;
}
} // namespace

void EncoderCommander::sendCodedAudio(Packet* packet)
{
    const int from = packet->profileIndex;
    const unsigned shared = from >= 0 && from < settings::kQualityLevelCount
                                ? m_sharedSound[static_cast<std::size_t>(from)].load(std::memory_order_relaxed)
                                : 0u;
    for (int level = 0; level < settings::kQualityLevelCount; ++level)
        if (shared & (1u << level))
            if (Packet* copy = copyForProfile(packet, level))
                sendPacket(copy, CodedAudio);
    sendPacket(packet, CodedAudio);
}

void EncoderCommander::sendToAllAudioEncoders(Packet* packet)
{
    if (m_audioCount == 0) {
        delete packet;
        return;
    }
    for (int k = 0; k < m_audioCount; ++k) {
        const AudioEncoderSlot& slot = m_audio[static_cast<std::size_t>(k)];
        if (k == m_audioCount - 1) {
            packet->profileIndex = slot.profileIndex;
            sendPacket(packet, slot.outPin);
            return;
        }
        if (Packet* copy = copyForProfile(packet, slot.profileIndex))
            sendPacket(copy, slot.outPin);
    }
}

void EncoderCommander::sendToAllVideoEncoders(CommandPacket* packet)
{
    const EncoderSlot* first = nullptr;
    for (const EncoderSlot& slot : m_video) {
        if (!slot.enabled)
            continue;
        if (!first) {
            first = &slot;
            continue;
        }
        sendPacket(new CommandPacket(packet), slot.outPin);
    }
    if (first)
        sendPacket(packet, first->outPin);
    else
        delete packet;
}

void EncoderCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (packet->type == Packet::Sync) {
        delete packet;
        return;
    }
    if (inPin == kRoutingPin) {
        if (packet->type != Packet::Video) {
            log("EncoderCommander::ReceivePacket: Error packet is not video");
            delete packet;
            return;
        }
        if (m_dump.enabled())
            m_dump.save(*static_cast<VideoFrame*>(packet));
        if (!m_multiProfile) {
            sendPacket(packet, kRoutingPin);
            return;
        }
        const EncoderSlot* slot = findSlotByProfile(packet->profileIndex);
        if (!slot) {
            log("EncoderCommander::ReceivePacket ERROR encoders index = -1");
            delete packet;
            return;
        }
        sendPacket(packet, slot->outPin);
        return;
    }
    if (inPin == Audio) {
        if (packet->type != Packet::Audio) {
            log("EncoderCommander::ReceivePacket: Error packet is not audio");
            delete packet;
            return;
        }
        sendToAllAudioEncoders(packet);
        return;
    }
    if (inPin == Measured) {
        delete packet;
        return;
    }
    if (inPin == CodedAudio) {
        sendCodedAudio(packet);
        return;
    }
    sendPacket(packet, inPin);
}

void EncoderCommander::ReceiveCommandPacket(CommandPacket* packet, int inPin)
{
    handleStageMarker(*this, packet, true);
    if (inPin == Measured) {
        delete packet;
        return;
    }
    if (inPin == kRoutingPin && m_multiProfile) {
        sendToAllVideoEncoders(packet);
        return;
    }
    if (inPin == Audio) {
        sendToAllAudioEncoders(packet);
        return;
    }
    if (inPin == CodedAudio) {
        sendCodedAudio(packet);
        return;
    }
    sendPacket(packet, inPin);
}
