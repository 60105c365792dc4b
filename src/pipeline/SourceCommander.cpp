#include "pipeline/SourceCommander.h"

#include "core/AudioDeviceEntry.h"
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "os/Time.h"
#include "os/UserPaths.h"
#include "pipeline/PipelineEnvironment.h"

#include <QString>

#include <algorithm>
#include <cstdint>

namespace {
constexpr const char* kTypeName = "SourceCommander";

SourceCommander::Flags flagsFromEnvironment()
{
    const PipelineEnvironment& env = pipelineEnvironment();
    SourceCommander::Flags flags;
    flags.cameraEnabled = env.cameraMode ? env.cameraMode() : false;
    flags.audioEnabled = env.audioPresent ? env.audioPresent() : false;
    flags.gameMode = env.gameMode ? env.gameMode() : false;
    return flags;
}

void executeOnRoot(CommandTarget& self, Command& command)
{
    if (CommandTarget* r = self.root(); r && r != &self)
        r->execCommand(&command);
}
} // namespace

struct SourceCommander::Handled
    : CommandList<Traced<CameraFirstFrameTimeCmd, StartSourceCmd, StopSourceCmd, BroadcastingModeCmd,
                         RestartAudioDevicesCmd, FindCameraSourceCommanderCmd>> {};

SourceCommander::SourceCommander(CommandTarget* parent, const std::string& name, const SourceFactory& makeSources)
    : CommandTarget(parent, name, false), m_flagsSource(&flagsFromEnvironment)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    log("Creating SourceCommander");
    setKind(kKind);
    if (makeSources)
        m_sources = makeSources(this);
    for (CommandTarget* child : {m_sources.desktop, m_sources.camera, m_sources.audio, m_sources.game})
        if (child)
            addChild(child);
    std::fill(std::begin(m_lastAudio), std::end(m_lastAudio), -100.0);
    std::fill(std::begin(m_lastVideo), std::end(m_lastVideo), -100.0);
    std::fill(std::begin(m_ready), std::end(m_ready), true);
    log("Creating SourceCommander Done");
}

SourceCommander::~SourceCommander()
{
    for (CommandTarget* child : {m_sources.desktop, m_sources.camera, m_sources.audio, m_sources.game}) {
        if (!child)
            continue;
        child->stopThreads(true);
        removeChild(child);
        delete child;
    }
    if (m_performanceFile)
        std::fclose(m_performanceFile);
    for (Packet* packet : m_held)
        delete packet;
}

void SourceCommander::initialize()
{
    ShowInitializingProgressCmd progress;
    progress.text = "Initialize Source";
    executeOnRoot(*this, progress);
    CommandTarget::initialize();
}

std::size_t SourceCommander::heldPackets()
{
    MutexLocker lock(m_mutex);
    return m_held.size();
}

void SourceCommander::on(const CameraFirstFrameTimeCmd&)
{
}

void SourceCommander::markSources(VideoSources sources, bool start)
{
    if (sources.has(VideoSource::Camera) && m_flags.cameraEnabled)
        m_cameraStarted = start;
    if (sources.has(VideoSource::Desktop))
        m_desktopStarted = start;
}

void SourceCommander::on(const StartSourceCmd& c)
{
    markSources(c.sources, true);
}

void SourceCommander::on(const StopSourceCmd& c)
{
    markSources(c.sources, false);
}

void SourceCommander::on(const BroadcastingModeCmd& c)
{
    MutexLocker lock(m_mutex);
    if (m_zeroTime < 0.0) {
        const BroadcastingMode mode = c.mode;
        if (mode != BroadcastingMode::Camera)
            m_ready[kDesktopId] = false;
        if (mode != BroadcastingMode::Screen)
            for (int id = 0; id < m_awaitedCameras && id < kSourceIds; ++id)
                m_ready[id] = false;
    }
}

void SourceCommander::on(const RestartAudioDevicesCmd&)
{
    if (m_broadcasting)
        restartAudioDevices();
}

void SourceCommander::on(FindCameraSourceCommanderCmd& c)
{
    c.result = m_sources.camera;
}

void SourceCommander::restartAudioDevices()
{
    // Every device in use is made anew with the settings it runs with, except the capture
    // device's own sound, which lives with the camera source.
    std::vector<AudioDeviceEntry> known;
    std::vector<MixDeviceRecord> inUse;
    GetAllAudioDevicesCmd all(&known, &inUse);
    executeOnRoot(*this, all);
    for (const MixDeviceRecord& device : inUse) {
        const auto entry = std::find_if(known.begin(), known.end(),
                                        [&device](const AudioDeviceEntry& e) { return e.id == device.id; });
        if (entry == known.end())
            continue;
        if (entry->type == AudioDeviceEntry::TypeCaptureDevice) {
            logf2(" Don't restart device [%s] [%s]", entry->id, entry->name);
            continue;
        }
        DeleteAudioDeviceCmd remove;
        remove.sourceId = -1;
        remove.deviceId = device.id;
        executeOnRoot(*this, remove);
        CreateAudioDeviceCmd create(device.id, device.sourceId, true, device.volume, device.mute, device.mono);
        executeOnRoot(*this, create);
    }
}

// ---- pins -------------------------------------------------------------------------------

void SourceCommander::connectPins()
{
    CommandTarget* screen = m_flags.gameMode ? m_sources.game : m_sources.desktop;
    if (screen) {
        connect(screen, ScreenControl, SourceControlIn);
        screen->connect(this, ScreenSourceOut, ScreenIn);
    }
    if (m_flags.cameraEnabled && m_sources.camera) {
        connect(m_sources.camera, CameraControl, SourceControlIn);
        m_sources.camera->connect(this, CameraSourceOut, CameraIn);
    }
    if (m_flags.audioEnabled && m_sources.audio) {
        connect(m_sources.audio, AudioControl, SourceControlIn);
        m_sources.audio->connect(this, AudioSourceOut, AudioIn);
    }
}

void SourceCommander::disconnectPins()
{
    disconnect(ScreenControl);
    if (CommandTarget* screen = m_flags.gameMode ? m_sources.game : m_sources.desktop)
        screen->disconnect(ScreenSourceOut);
    if (m_flags.cameraEnabled) {
        disconnect(CameraControl);
        if (m_sources.camera)
            m_sources.camera->disconnect(CameraSourceOut);
    }
    if (m_flags.audioEnabled) {
        disconnect(AudioControl);
        if (m_sources.audio)
            m_sources.audio->disconnect(AudioSourceOut);
    }
}

// ---- markers and ticks ------------------------------------------------------------------

void SourceCommander::fanOutTick(CommandPacket* tick)
{
    struct Target {
        CommandTarget* source;
        bool on;
        int pin;
        const char* row;
    };
    const Target targets[] = {
        {m_sources.desktop, m_desktopStarted && !m_flags.gameMode, 6, "desktop;%d;%.3f;%.3f\n"},
        {m_sources.game, m_desktopStarted && m_flags.gameMode, 6, "game;%d;%.3f;%.3f\n"},
        {m_sources.camera, m_cameraStarted && m_flags.cameraEnabled, 7, "camera;%d;%.3f;%.3f\n"},
        {m_sources.audio, m_flags.audioEnabled, 8, "audio;%d;%.3f;%.3f\n"},
    };
    for (const Target& target : targets) {
        if (!target.source || !target.on)
            continue;
        auto* copy = new CommandPacket(tick);
        if (target.pin == 7)
            copy->desktopActive = m_desktopStarted ? 1 : 0;
        const double before = m_performanceFile ? getTimeMs() : 0.0;
        sendPacket(copy, target.pin);
        if (m_performanceFile)
            std::fprintf(m_performanceFile, target.row, m_performanceRow, before, getTimeMs() - before);
    }
    ++m_performanceRow;
    delete tick;
}

void SourceCommander::ReceiveCommandPacket(CommandPacket* packet, int inPin)
{
    const int count = startCount();
    if (inPin == ClockIn) {
        if (packet->kind == CommandPacket::Tick) {
            fanOutTick(packet);
            return;
        }
        if (packet->kind == CommandPacket::Start && count == 1)
            OnStartCommandPacket(packet);
        CommandTarget* screen = m_flags.gameMode ? m_sources.game : m_sources.desktop;
        if (screen)
            sendPacket(new CommandPacket(packet), ScreenControl);
        if (m_flags.cameraEnabled && m_sources.camera)
            sendPacket(new CommandPacket(packet), CameraControl);
        if (m_flags.audioEnabled && m_sources.audio)
            sendPacket(new CommandPacket(packet), AudioControl);
        delete packet;
        return;
    }
    if (packet->kind == CommandPacket::Stop && count == 0)
        OnStopCommandPacket();
    if (packet->kind == CommandPacket::Tick) {
        delete packet;
        return;
    }
    if (inPin >= ScreenIn && inPin <= AudioIn) {
        sendPacket(packet, inPin - ScreenIn + ScreenOut);
        return;
    }
    logf1("SourceCommander::ReceiveCommandPacket Invalid pin %d", inPin);
    delete packet;
}

// ---- frames -----------------------------------------------------------------------------

int SourceCommander::clampId(int id, bool logIt)
{
    if (id >= 0 && id < kSourceIds)
        return id;
    if (logIt)
        logf1("SourceCommander:: Frame with invalid ID detected (%d)", id);
    return id < 0 ? 0 : kSourceIds - 1;
}

void SourceCommander::holdPacket(Packet* packet)
{
    if (m_held.size() >= kMaxHeldPackets) {
        log("SourceCommander:: Too many packets held before the start time, dropping the oldest");
        delete m_held.front();
        m_held.pop_front();
    }
    m_held.push_back(packet);
}

void SourceCommander::ReceivePacket(Packet* packet, int inPin)
{
    MutexLocker lock(m_mutex);
    if (dropUnlessStarted(packet, kTypeName))
        return;
    if (packet->type == Packet::Sync) {
        if (m_zeroTime < 0.0) {
            delete packet;
            return;
        }
        packet->timeStamp -= m_zeroTime;
        sendPacket(packet, ScreenOut);
        return;
    }
    if (m_zeroTime >= 0.0) {
        sendSourcePacket(packet, inPin);
        return;
    }
    if (packet->type != Packet::Video) {
        holdPacket(packet);
        return;
    }
    auto* frame = static_cast<VideoFrame*>(packet);
    const int id = clampId(frame->sourceId, true);
    if (m_firstVideoTime < 0.0)
        m_firstVideoTime = frame->timeStamp;
    if (frame->timeStamp - m_firstVideoTime > kZeroTimeWaitMs) {
        // No awaited source ever answered (no broadcasting mode came): start from here.
        logf1("SourceCommander:: No awaited source after %.2f ms, starting without it",
              frame->timeStamp - m_firstVideoTime);
        std::fill(std::begin(m_ready), std::end(m_ready), true);
        fixZeroTime(frame->timeStamp, inPin, frame);
        return;
    }
    if (m_ready[id]) {
        delete frame;
        return;
    }
    logf2("SourceCommander:: Device %d Ready (%.2f)", id, frame->timeStamp);
    m_ready[id] = true;
    if (std::find(std::begin(m_ready), std::end(m_ready), false) != std::end(m_ready)) {
        delete frame;
        return;
    }
    fixZeroTime(frame->timeStamp, inPin, frame);
}

void SourceCommander::fixZeroTime(double zero, int inPin, Packet* frame)
{
    m_zeroTime = zero;
    logf2("SourceCommander:: StartBroadcastingTime %.2fms At %.2f", m_zeroTime, getTimeMs());
    logf1("SourceCommander:: Send buffered %d frames", static_cast<int>(m_held.size()));
    while (!m_held.empty()) {
        Packet* held = m_held.front();
        m_held.pop_front();
        sendSourcePacket(held, AudioIn); // only sound is held
    }
    sendSourcePacket(frame, inPin);
}

void SourceCommander::sendSourcePacket(Packet* packet, int inPin)
{
    packet->timeStamp -= m_zeroTime;
    if (packet->type == Packet::Audio) {
        auto* audio = static_cast<AudioFrame*>(packet);
        const int byteRate = sampleFormatBits(audio->sampleFormat) * audio->sampleRate * audio->channels / 8;
        if (byteRate <= 0) {
            logf3("SourceCommander:: Audio frame without a sample rate (format %d, rate %d, channels %d) dropped",
                  audio->sampleFormat, audio->sampleRate, audio->channels);
            delete packet;
            return;
        }
        const double duration = static_cast<uint32_t>(audio->length) * 1000.0 / byteRate;
        if (audio->timeStamp + duration < 0.0) {
            delete packet;
            return;
        }
    } else if (packet->timeStamp < 0.0) {
        delete packet;
        return;
    }
    if (packet->type == Packet::Video && (inPin == ScreenIn || inPin == CameraIn)) {
        auto* frame = static_cast<VideoFrame*>(packet);
        const int id = clampId(frame->sourceId, true);
        if (frame->timeStamp < m_lastVideo[id]) {
            logf3("SourceCommander:: Negative frame timestamp flow detected Id(%d) (%.2fms)<(%.2fms) ", id,
                  frame->timeStamp, m_lastVideo[id]);
            delete packet;
            return;
        }
        m_lastVideo[id] = frame->timeStamp;
        sendPacket(packet, inPin == ScreenIn ? ScreenOut : CameraOut);
        return;
    }
    if (packet->type == Packet::Audio && inPin == AudioIn) {
        auto* audio = static_cast<AudioFrame*>(packet);
        const int channel = clampId(audio->sourceId, false);
        if (m_lastAudio[channel] > audio->timeStamp) {
            delete packet;
            return;
        }
        m_lastAudio[channel] = audio->timeStamp;
        sendPacket(packet, AudioOut);
        return;
    }
    log("SourceCommander:: Invalid packet");
    delete packet;
}

// ---- start and stop ---------------------------------------------------------------------

void SourceCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("SourceCommander::OnStartCommandPacket");
    MutexLocker lock(m_mutex);
    m_zeroTime = -1.0;
    m_firstVideoTime = -1.0;
    disconnectPins();
    m_flags = m_flagsSource ? m_flagsSource() : Flags{};
    m_cameraStarted = false;
    m_desktopStarted = false;
    std::fill(std::begin(m_lastAudio), std::end(m_lastAudio), -100.0);
    std::fill(std::begin(m_lastVideo), std::end(m_lastVideo), -100.0);
    std::fill(std::begin(m_ready), std::end(m_ready), true);
    connectPins();
    if (m_performanceFile) {
        std::fclose(m_performanceFile);
        m_performanceFile = nullptr;
    }
    settings::QuorvanSettings* root = pipelineSettings();
    if (root && root->getGlobalSettings()->getPerformanceLog()) {
        const std::string path = getUserDataFolder().toStdString() + "PerfomanceSource.csv";
        m_performanceFile = std::fopen(path.c_str(), "wt");
    }
    m_awaitedCameras = 1;
    if (m_performanceFile)
        std::fputs("Source;Frame;TimeSt;Time\n", m_performanceFile);
    m_performanceRow = 0;
    m_broadcasting = true;
    CommandTarget::OnStartCommandPacket(packet);
}

void SourceCommander::OnStopCommandPacket()
{
    log("SourceCommander::OnStopCommandPacket() enter");
    {
        MutexLocker lock(m_mutex);
        m_broadcasting = false;
        for (Packet* packet : m_held)
            delete packet;
        m_held.clear();
        if (m_performanceFile) {
            std::fclose(m_performanceFile);
            m_performanceFile = nullptr;
        }
    }
    log("SourceCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}
