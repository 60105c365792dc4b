#include "audio/AudioGrabberCommander.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>

#include "audio/AudioDetectWindow.h"
#include "audio/AudioDeviceCommon.h"
#include "audio/AudioEnvironment.h"
#include "audio/AudioNullPlay.h"
#include "audio/AudioRecorderMix.h"
#include "audio/AudioTestStages.h"
#include "audio/MixerCommander.h"
#include "audio/PreviewAudioCommander.h"
#include "audio/SavedAudioDevices.h"
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/PacketQueue.h"
#include "core/settings/QuorvanSettings.h"
#include "core/text/CredentialScrambler.h"
#include "os/Clock.h"
#include "os/Semaphore.h"
#include "os/Time.h"

namespace {

std::shared_ptr<settings::GlobalSettings> globalSettings()
{
    settings::QuorvanSettings* root = audio_env::settingsRoot();
    return root ? root->getGlobalSettings() : nullptr;
}

std::shared_ptr<settings::GeneralSettings> generalSettings()
{
    settings::QuorvanSettings* root = audio_env::settingsRoot();
    return root ? root->getCurrentGeneralSettings() : nullptr;
}

} // namespace

struct AudioGrabberCommander::Handled
    : CommandList<StopBroadcastBreakSourceCmd, StopBroadcastFinishedCmd, ShowAudioMixerCmd, CreateAudioDeviceCmd,
                  DeleteAudioDeviceCmd, SetVolAudioDeviceCmd, SetMonoAudioDeviceCmd, UpdateMasterVolAudioCmd,
                  Traced<GetAllAudioDevicesCmd, AudioGrabberStartForSettingCmd, AudioGrabberStopForSettingCmd>,
                  GetAllAudioDeviceCountCmd, GetAudioDeviceListCmd, BroadcastingModeCmd,
                  StartAudioPacketInMainThreadCmd, StopAudioPacketInMainThreadCmd, SaveAudioMixerDevicesCmd,
                  AudioMixSetCmd, AudioRecordingCaptureManagerEnableCheckCmd, DisplayDebugInfoCmd,
                  AudioDevicesChangedCmd, SelectedDeviceChangedCmd> {};

AudioGrabberCommander::AudioGrabberCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, false), m_queue(std::make_unique<PacketQueue>(std::make_shared<Semaphore>()))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(CommanderKind::AudioGrabber);
    const AudioTestStages& stages = audioTestStages();
    m_mixer = std::make_unique<MixerCommander>(this, "MixerCommander");
    if (stages.makeFrameGrabber)
        m_frameGrabber.reset(stages.makeFrameGrabber(this));
    if (stages.makeSink)
        m_sink.reset(stages.makeSink(this));
    m_preview = std::make_unique<PreviewAudioCommander>(this, "PreviewCommander");
    for (CommandTarget* child : {static_cast<CommandTarget*>(m_mixer.get()), m_frameGrabber.get(), m_sink.get(),
                                 static_cast<CommandTarget*>(m_preview.get())})
        if (child)
            addChild(child);
}

AudioGrabberCommander::~AudioGrabberCommander()
{
    m_detect.reset();
    m_frameGrabber.reset(); // its thread ends before the stages it feeds go
    m_nullPlayer.reset();
    m_recorders.reset();
}

int AudioGrabberCommander::queueLength() const { return m_queue->size(); }

void AudioGrabberCommander::newRecorderSet()
{
    m_recorders = std::make_unique<AudioRecorderMix>();
    m_recorders->SetTarget(this);
    m_recorders->SetCallback(this, &AudioGrabberCommander::onRecordedFrame);
    for (auto& flag : m_isLoopback)
        flag = false;
    m_inputInMix = false;
}

void AudioGrabberCommander::noteInputsInTheMix()
{
    std::vector<MixDeviceRecord> records;
    if (m_recorders)
        m_recorders->GetDeviceRecords(records);
    const bool input = anInputIsInTheMix(records);
    if (input != m_inputInMix.exchange(input) && m_recording)
        log(input ? "AudioGrabberCommander: an input is in the mix; the automatic mix of a camera show leaves the speakers out"
                  : "AudioGrabberCommander: no input is in the mix; the speakers' sound stays in a camera show");
}

void AudioGrabberCommander::initialize()
{
    ShowInitializingProgressCmd progress(QString("Initialize Audio Recording"));
    root()->execCommand(&progress);
    CommandTarget::initialize();
    loadSourceList();
    if (auto g = globalSettings())
        m_timeout = g->getSourceTimeOut();
    newRecorderSet();
    int counter = 0;
    loadAudioDevices(counter, std::string(), std::string(), false);
    m_detect = std::make_unique<AudioDetectWindow>([] { CommandTarget::post(new AudioDevicesChangedCmd(0, 0)); });
}

bool AudioGrabberCommander::onRecordedFrame(void* user, AudioFrame* frame)
{
    if (!frame)
        return false;
    if (frame->length == 0) {
        delete frame;
        return false;
    }
    frame->fromGrabber = 1;
    static_cast<AudioGrabberCommander*>(user)->AddPacket(frame);
    return true;
}

void AudioGrabberCommander::AddPacket(Packet* packet)
{
    if (!packet)
        return;
    {
        MutexLocker lock(m_queueLock);
        if (m_stopTimePoint > -1.0 && packet->timeStamp > m_stopTimePoint) {
            delete packet;
            return;
        }
        const auto* frame = packet->type == Packet::Audio ? static_cast<const AudioFrame*>(packet) : nullptr;
        if (frame && frame->sourceId >= 0 && frame->sourceId < kMaxSources && frame->sampleRate > 0) {
            const double end = frame->timeStamp + frame->sampleCount * 1000.0 / frame->sampleRate;
            const int s = frame->sourceId;
            m_soundEnd[s] = m_soundSeen[s] ? std::max(m_soundEnd[s], end) : end;
            m_soundSeen[s] = true;
        }
        m_queue->push(packet);
    }
    m_soundArrived.set();
    const int length = m_queue->size();
    if (m_debugDisplay && length != m_lastShownQueue.exchange(length)) {
        // recorder threads do not run commands: the preview text goes to the GUI thread
        auto* text = new DisplayTextCmd;
        text->text = QString("Audio queue: %1").arg(length);
        text->line = 3;
        text->textColour = 0xFF000000u;
        CommandTarget::post(text);
    }
}

void AudioGrabberCommander::noteDeviceType(int sourceId, int type)
{
    if (sourceId >= 0 && sourceId < 32)
        m_isLoopback[sourceId] = type == AudioDeviceEntry::TypeLoopback;
}

AudioFrame* AudioGrabberCommander::takeFrame()
{
    auto* frame = static_cast<AudioFrame*>(m_queue->pop());
    if (!frame)
        return nullptr;
    if (m_testMode)
        frame->timeStamp -= m_timeOffset.load();
    // camera mode with the automatic mix: the speakers' sound is muted while an input is in the
    // mix, every input is kept
    if (m_autoMix && m_broadcastingMode.load() == BroadcastingMode::Camera && m_inputInMix.load() && frame->sourceId >= 0
        && frame->sourceId < 32 && m_isLoopback[frame->sourceId])
        frame->mute = 1;
    return frame;
}

bool AudioGrabberCommander::cutAt(AudioFrame& frame, double endAt)
{
    if (frame.sampleRate <= 0 || frame.sampleCount <= 0 || frame.length % frame.sampleCount != 0)
        return true;
    const auto keep = static_cast<int>(std::floor((endAt - frame.timeStamp) * frame.sampleRate / 1000.0));
    if (keep <= 0)
        return false;
    if (keep < frame.sampleCount) {
        frame.length = keep * (frame.length / frame.sampleCount);
        frame.sampleCount = keep;
    }
    return true;
}

int AudioGrabberCommander::drain(int maxFrames, double endAt)
{
    int sent = 0;
    for (int i = 0; i < maxFrames; ++i) {
        AudioFrame* f = takeFrame();
        if (!f)
            break;
        if (!f->data || f->length == 0 || (endAt >= 0.0 && !cutAt(*f, endAt))) {
            delete f;
            continue;
        }
        m_lastFlushedTime = f->timeStamp;
        sendPacket(f, AudioPin);
        ++sent;
    }
    return sent;
}

void AudioGrabberCommander::sendFiller()
{
    const double since = clock().getTime() - m_lastSendTime;
    int sourceId = 0;
    bool known = false;
    {
        MutexLocker lock(m_recorderLock);
        known = m_recorders && m_recorders->GetFirstSourceId(sourceId);
    }
    if (!known) {
        logf1("AudioGrabberCommander: Device id %d DONT EXISTS ", 0);
        logf1("AudioGrabberCommander: Send error command (Time out %.3f)...", since);
        return;
    }
    if (++m_fillerCount % 10 == 0)
        logf2("AudioGrabberCommander: Send error command (Time out %.3f)... Created null sample !!!! ID:%i", since, sourceId);
    auto* f = new AudioFrame(64, 0, audio_env::allocator());
    if (f->data)
        std::memset(f->data, 0, f->length);
    f->gain = 1.0;
    f->channels = 1;
    f->sampleRate = 44100;
    f->sampleFormat = SampleS16Le;
    f->sampleCount = 32;
    f->sourceKind = 4;
    f->sourceId = sourceId;
    // on the devices' clock, as the recorded frames are; in the audio test from its start
    f->timeStamp = elapsedMs() - (m_testMode ? m_timeOffset.load() : 0.0);
    sendPacket(f, AudioPin);
}

void AudioGrabberCommander::ReceivePacket(Packet* packet, int)
{
    sendPacket(packet, AudioPin);
}

void AudioGrabberCommander::ReceiveCommandPacket(CommandPacket* packet, int)
{
    if (!packet)
        return;
    if (packet->kind != CommandPacket::Tick) {
        // counted and started or stopped by the base, then handed on with the frames, whatever
        // pin it came in on
        CommandTarget::ReceiveCommandPacket(packet, AudioPin);
        return;
    }
    if (++m_tickCount % 10 == 0)
        CommandTarget::post(new NotifyAudioGrabberQueueSizeCmd(m_queue->size()));
    if (m_queue->size() > 50)
        logf1("AudioGrabberCommander:: To many audio frames in queue (%d) !!", m_queue->size());
    if (drain(150) > 0)
        m_lastSendTime = clock().getTime();
    else if (clock().getTime() - m_lastSendTime > 1000.0)
        sendFiller();
    delete packet;
}

void AudioGrabberCommander::onThreadsStopping()
{
    m_deviceAnswer.abandon();
}

void AudioGrabberCommander::OnStartCommandPacket(CommandPacket* packet)
{
    CommandTarget::post(new ShowStartingProgressCmd(QString("Starting Audio Grabbing")));
    m_deviceAnswer.expect();
    CommandTarget::post(new StartAudioPacketInMainThreadCmd(packet));
    if (!m_deviceAnswer.await(static_cast<unsigned>(m_timeout))) {
        logf1("AudioGrabberCommander::OnStartCommandPacket - error while waiting for audio started event (%dms)", m_timeout);
        CommandTarget::post(new BroadcastErrorNotifyCmd(BroadcastError::AudioDeviceOpen));
    }
    CommandTarget::OnStartCommandPacket(packet);
}

bool AudioGrabberCommander::soundReaches(double time)
{
    MutexLocker lock(m_queueLock);
    for (int s = 0; s < kMaxSources; ++s)
        if (m_soundSeen[s] && m_soundEnd[s] < time)
            return false;
    return true;
}

void AudioGrabberCommander::drainUntilTheSoundReachesTheBreak()
{
    double breakTime;
    {
        MutexLocker lock(m_queueLock);
        breakTime = m_breakTime;
        m_breakTime = -1.0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLastPictureSoundWaitMs);
    // In the audio test the frames are timed from its start: nothing is cut there.
    const double endAt = m_testMode ? -1.0 : breakTime;
    for (;;) {
        m_soundArrived.reset();
        drain(9999, endAt);
        if (breakTime < 0.0 || soundReaches(breakTime))
            return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        m_soundArrived.waitFor(static_cast<unsigned>(left.count()));
    }
    drain(9999, endAt);
    MutexLocker lock(m_queueLock);
    for (int s = 0; s < kMaxSources; ++s)
        if (m_soundSeen[s] && m_soundEnd[s] < breakTime)
            logf2("AudioGrabberCommander: the sound of source %d ends %.1f ms before the last picture", s,
                  breakTime - m_soundEnd[s]);
}

void AudioGrabberCommander::OnStopCommandPacket()
{
    log("AudioGrabberCommander::OnStopCommandPacket() enter");
    CommandTarget::post(new ShowStoppingProgressCmd(QString("Stopping Audio Capturing")));
    drainUntilTheSoundReachesTheBreak();
    log("AudioGrabberCommander::Send CMD_AUDIO_LAST packet");
    auto* last = new CommandPacket;
    last->kind = CommandPacket::AudioLast;
    sendPacket(last, AudioPin);
    m_deviceAnswer.expect();
    CommandTarget::post(new StopAudioPacketInMainThreadCmd);
    if (!m_deviceAnswer.await(static_cast<unsigned>(m_timeout)))
        log("AudioGrabberCommander::OnStopCommandPacket - error while waiting for audio stopped event");
    log("AudioGrabberCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

void AudioGrabberCommander::createDevice(const std::string& id, int sourceId, bool start, double volume, bool mute, bool mono)
{
    if (!m_recorders)
        return;
    const AudioDeviceEntry* entry = nullptr;
    for (const auto& e : m_allDevices)
        if (e.id == id) {
            entry = &e;
            break;
        }
    AudioRecorderBase* rec = m_recorders->CreateDevice(entry, sourceId, volume, mute, mono);
    if (!rec)
        return;
    noteDeviceType(sourceId, entry->type);
    if (auto g = globalSettings())
        m_recorders->setMasterVolumeMode(g->getAudioMasterVolume());
    auto fail = [&](const char* what) {
        logf4(what, rec->sourceId(), entry->type, entry->id, entry->name);
        AudioRecorderMix::closeMixerChannel(*root(), sourceId);
        m_recorders->SetDevicePresent(entry->id, sourceId, false);
    };
    if (!rec->Init()) {
        fail("AudioGrabberCommander: AUDIO NOT inited. (source_id = %i)(dev_type = %i)(dev_id = %s)(name = %s)");
        return;
    }
    int rate = 44100, channels = 2;
    if (auto g = generalSettings()) {
        rate = g->getAudioSamplesPerSeconds();
        channels = g->getAudioNumChannels();
    }
    if (!rec->SetFormat(rate, SampleS16Le, channels)) {
        fail("AudioGrabberCommander: AUDIO SetFormat error. (source_id = %i)(dev_type = %i)(dev_id = %s)(name = %s)");
        return;
    }
    rec->SetCallback(this, &AudioGrabberCommander::onRecordedFrame);
    rec->SetReferenceTime(static_cast<int64_t>(elapsedMs() * 10000.0));
    if (start) {
        if (rec->Start()) {
            m_recorders->SetDevicePresent(entry->id, sourceId, true);
            logf4("AudioGrabberCommander: AUDIO started. (source_id = %i)(dev_type = %i)(dev_id = %s)(name = %s)",
                  rec->sourceId(), entry->type, entry->id, entry->name);
        } else {
            fail("AudioGrabberCommander: AUDIO NOT started. (source_id = %i)(dev_type = %i)(dev_id = %s)(name = %s)");
        }
        noteInputsInTheMix();
    }
}

void AudioGrabberCommander::StartBroadcast()
{
    log("AudioGrabberCommander::StartBroadcast");
    if (auto g = globalSettings()) {
        m_sourceLog = g->getSourceLog();
        m_debugDisplay = g->getDisplayDebugInfo();
    }
    m_lastSendTime = clock().getTime();
    m_timeOffset = elapsedMs();
    m_lastShownQueue = -1;
    m_tickCount = m_fillerCount = 0;
    m_lastFlushedTime = 0.0;
    {
        MutexLocker lock(m_queueLock);
        m_stopTimePoint = m_breakTime = -1.0;
        std::fill(std::begin(m_soundSeen), std::end(m_soundSeen), false);
    }
    if (!(m_testMode ? m_testDevicesPresent : m_devicePresent))
        return;
    AudioMixerSettingsCmd mixerSettings;
    root()->execCommand(&mixerSettings);
    if (auto g = globalSettings()) {
        m_autoMix = g->getAudioAutoMix();
        m_broadcastingMode = broadcastingModeOfEffect(g->getEffectMode());
    }
    m_deviceChangePending = false;
    {
        MutexLocker lock(m_recorderLock);
        newRecorderSet();
        m_recorders->SetSourceLog(m_sourceLog);
    }
    {
        MutexLocker lock(m_listLock);
        int counter = 0;
        loadAudioDevices(counter, std::string(), std::string(), false);
        std::vector<AudioRecorderMix::ChildInfo> children;
        m_recorders->GetChildren(children);
        if (children.empty()) {
            auto g = globalSettings();
            if (m_cameraIndex >= 0 && !hasDevice(m_cameraList[m_cameraIndex].id))
                createDevice(m_cameraList[m_cameraIndex].id, counter++, false, g ? g->getAudioVolCam() * 0.001 : 1.0,
                             g ? g->getAudioMuteCam() : false, false);
            if (m_screenIndex >= 0 && !hasDevice(m_screenList[m_screenIndex].id))
                createDevice(m_screenList[m_screenIndex].id, counter++, false, g ? g->getAudioVolScreen() * 0.001 : 1.0,
                             g ? g->getAudioMuteScreen() : false, false);
        }
    }
    if (AudioDeviceCommon::soundServerSide() && !m_nullPlayer) {
        m_nullPlayer = std::make_unique<AudioNullPlay>();
        if (m_nullPlayer->Play())
            logf1("AudioRecorderMix: Audio NULL play(%x) Started", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_nullPlayer.get())));
        else
            m_nullPlayer.reset();
    }
    if (!m_recorders->Start()) {
        log("AudioGrabberCommander: Starting audio error");
        // With nothing chosen the set has told the user so; the show goes on without sound.
        if (m_recorders->triedDevices() > 0)
            CommandTarget::post(new BroadcastErrorNotifyCmd(BroadcastError::AudioDeviceOpen));
    }
    m_recording = true;
    noteInputsInTheMix();
}

void AudioGrabberCommander::StopBroadcast()
{
    log("AudioGrabberCommander::StopBroadcast Enter");
    if (m_recorders) {
        m_recorders->setQuietStop(true);
        m_recorders->Stop();
        log("AudioGrabberCommander::StopBroadcast Stoped Audio record");
    }
    saveAudioDevices();
    {
        MutexLocker lock(m_recorderLock);
        m_recorders.reset();
    }
    log("AudioGrabberCommander::StopBroadcast Deleted Audio record");
    if (m_nullPlayer) {
        const unsigned address = static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_nullPlayer.get()));
        logf1("AudioGrabberCommander: Stop Audio NULL play(%x)", address);
        m_nullPlayer->Stop();
        logf1("AudioGrabberCommander: Delete Audio NULL play(%x) Enter", address);
        m_nullPlayer.reset();
        logf1("AudioGrabberCommander: Delete Audio NULL play(%x) Leave", address);
    }
    m_queue->clear();
    log("AudioGrabberCommander::StopBroadcast Leave");
}

void AudioGrabberCommander::loadSourceList()
{
    log("AudioGrabberCommander::loadSourceList enter");
    std::vector<AudioDeviceEntry> all;
    if (m_lister)
        m_lister(all);
    else
        AudioDeviceCommon::ListAudioSources(all);
    std::string captureName, capturePath;
    if (m_captureQuery && m_captureQuery(captureName, capturePath))
        all.push_back({captureName + " Audio", AudioDeviceEntry::TypeCaptureDevice, "102", capturePath});
    std::vector<AudioDeviceEntry> camera, screen;
    for (const auto& e : all) {
        if (e.type == AudioDeviceEntry::TypeInput || e.type == AudioDeviceEntry::TypeCaptureDevice ||
            e.type == AudioDeviceEntry::TypeCameraMic)
            camera.push_back(e);
        else if (e.type == AudioDeviceEntry::TypeLoopback)
            screen.push_back(e);
    }
    std::string camId, screenId;
    if (auto g = globalSettings()) {
        camId = g->getAudioDeviceIDCam();
        screenId = g->getAudioDeviceIDScreen();
    }
    MutexLocker lock(m_listLock);
    m_allDevices = all;
    m_cameraList = camera;
    m_screenList = screen;
    m_cameraIndex = findDeviceIndex(camera, camId);
    m_screenIndex = findDeviceIndex(screen, screenId);
    log("AudioGrabberCommander::loadSourceList leave");
}

int AudioGrabberCommander::findDeviceIndex(const std::vector<AudioDeviceEntry>& list, const std::string& id)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (id == "110" ? list[i].type == AudioDeviceEntry::TypeCameraMic : list[i].id == id)
            return static_cast<int>(i);
    return list.empty() ? -1 : 0;
}

int AudioGrabberCommander::findCameraMicrophone(const std::vector<AudioDeviceEntry>& list, const std::string& capturePath)
{
    const size_t capMi = capturePath.find("&mi_");
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string& p = list[i].path;
        if (p == capturePath && !p.empty())
            return static_cast<int>(i);
        const size_t mi = p.find("&mi_");
        if (mi != std::string::npos && capMi != std::string::npos && p.compare(0, mi, capturePath, 0, capMi) == 0 &&
            mi == capMi)
            return static_cast<int>(i);
    }
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].name.find("Built-in Microphone") != std::string::npos)
            return static_cast<int>(i);
    return list.empty() ? -1 : 0;
}

void AudioGrabberCommander::saveAudioDevices()
{
    if (!m_recorders)
        return;
    std::vector<AudioRecorderMix::ChildInfo> children;
    m_recorders->GetChildren(children);
    std::vector<SavedAudioDevice> records;
    auto g = globalSettings();
    bool camWritten = false, screenWritten = false;
    for (const auto& c : children) {
        SavedAudioDevice d;
        d.id = c.entry.id;
        if (c.hasRecorder) {
            d.volume = c.volume;
            d.mute = c.mute;
            d.mono = c.mono;
            d.sourceId = c.sourceId;
        }
        records.push_back(d);
        if (!g)
            continue;
        if (!camWritten && m_cameraIndex >= 0 && d.id == m_cameraList[m_cameraIndex].id) {
            g->setAudioVolCam(static_cast<unsigned>(d.volume * 1000));
            g->setAudioMuteCam(d.mute);
            camWritten = true;
        }
        if (!screenWritten && m_screenIndex >= 0 && d.id == m_screenList[m_screenIndex].id) {
            g->setAudioVolScreen(static_cast<unsigned>(d.volume * 1000));
            g->setAudioMuteScreen(d.mute);
            screenWritten = true;
        }
    }
    if (g)
        g->setAudioDevices(scrambleCredential(SavedAudioDevices::encode(records)));
}

std::vector<SavedAudioDevice> AudioGrabberCommander::savedDevices()
{
    auto g = globalSettings();
    const std::string saved = g ? g->getAudioDevices() : std::string();
    if (saved.empty()) {
        log("AudioGrabberCommander::loadAudioDevices error saved string");
        return {};
    }
    const std::string block = unscrambleCredential(saved);
    std::vector<SavedAudioDevice> records;
    int count = 0;
    switch (SavedAudioDevices::decode(block, records, count)) {
    case SavedAudioDevices::Error::Empty:
    case SavedAudioDevices::Error::TooShort:
        logf1("AudioGrabberCommander::loadAudioDevices error minimum size (%d)", static_cast<int>(block.size()));
        return {};
    case SavedAudioDevices::Error::BadCount:
        logf1("AudioGrabberCommander::loadAudioDevices error count devices (%d)", count);
        return {};
    case SavedAudioDevices::Error::BadSize:
        logf1("AudioGrabberCommander::loadAudioDevices error size (%d)", static_cast<int>(block.size()));
        return {};
    case SavedAudioDevices::Error::None:
        break;
    }
    return records;
}

int AudioGrabberCommander::selectedSourceCount()
{
    // As a show's start makes its recorders: one per saved device that is still offered, else
    // the default device of each mode; those without a recorder record nothing.
    MutexLocker lock(m_listLock);
    auto offered = [this](const std::string& id) -> const AudioDeviceEntry* {
        for (const auto& e : m_allDevices)
            if (e.id == id)
                return &e;
        return nullptr;
    };
    int found = 0, count = 0;
    for (const SavedAudioDevice& r : savedDevices())
        if (const AudioDeviceEntry* e = offered(r.id)) {
            ++found;
            count += AudioRecorderMix::recordable(*e) ? 1 : 0;
        }
    if (found > 0)
        return count;
    if (m_cameraIndex >= 0 && AudioRecorderMix::recordable(m_cameraList[m_cameraIndex]))
        ++count;
    if (m_screenIndex >= 0 && AudioRecorderMix::recordable(m_screenList[m_screenIndex]))
        ++count;
    return count;
}

void AudioGrabberCommander::loadAudioDevices(int& counter, const std::string& skip1, const std::string& skip2, bool applyOnly)
{
    const std::vector<SavedAudioDevice> records = savedDevices();
    bool skipped1 = false, skipped2 = false;
    for (const auto& r : records) {
        if (!skipped1 && !skip1.empty() && r.id == skip1) {
            skipped1 = true;
            continue;
        }
        if (!skipped2 && !skip2.empty() && r.id == skip2) {
            skipped2 = true;
            continue;
        }
        if (applyOnly) {
            SetVolAudioDeviceCmd set(counter, r.volume, r.mute, false, r.mono, r.id, false);
            execCommand(&set);
        } else {
            createDevice(r.id, counter, false, r.volume, r.mute, r.mono);
        }
        ++counter;
    }
}

void AudioGrabberCommander::deviceChanged()
{
    // the system settles its devices first; the re-selection runs from the timers half a second on
    addTimer(new SelectedDeviceChangedCmd, 500.0, 0.0);
}

void AudioGrabberCommander::reselectDevices()
{
    loadSourceList();
    std::string captureName, capturePath;
    if (m_captureQuery)
        m_captureQuery(captureName, capturePath);
    MutexLocker lock(m_listLock);
    {
        MutexLocker recorders(m_recorderLock);
        newRecorderSet();
    }
    m_screenIndex = -1;
    for (size_t i = 0; i < m_screenList.size(); ++i)
        if (m_screenList[i].type == AudioDeviceEntry::TypeLoopback) {
            m_screenIndex = static_cast<int>(i);
            break;
        }
    if (m_screenIndex < 0 && !m_screenList.empty())
        m_screenIndex = 0;
    if (!capturePath.empty()) {
        m_cameraIndex = findCameraMicrophone(m_cameraList, capturePath);
        if (m_cameraIndex >= 0 && !hasDevice(m_cameraList[m_cameraIndex].id))
            createDevice(m_cameraList[m_cameraIndex].id, 0, false, 1.0, false, false);
        if (m_screenIndex >= 0 && !hasDevice(m_screenList[m_screenIndex].id))
            createDevice(m_screenList[m_screenIndex].id, 1, false, 1.0, false, false);
    } else if (m_screenIndex >= 0) {
        createDevice(m_screenList[m_screenIndex].id, 0, false, 1.0, false, false);
    }
    int counter = 0;
    loadAudioDevices(counter, std::string(), std::string(), true);
    saveAudioDevices();
    MutexLocker recorders(m_recorderLock);
    m_recorders.reset();
}

void AudioGrabberCommander::on(const StopBroadcastBreakSourceCmd&)
{
    MutexLocker lock(m_queueLock);
    m_breakTime = elapsedMs();
    m_stopTimePoint = m_breakTime + kStopTimePointAfterBreakMs;
}

void AudioGrabberCommander::on(StopBroadcastFinishedCmd& c)
{
    if (m_testMode) {
        traceCommand(&c, true);
        endTestMode();
        traceCommand(&c, false);
    }
    if (m_deviceChangePending && (!m_recording || m_mixerWindowOpen)) {
        m_deviceChangePending = false;
        deviceChanged();
    }
}

void AudioGrabberCommander::on(const ShowAudioMixerCmd& c)
{
    m_mixerWindowOpen = c.forSettings;
}

void AudioGrabberCommander::on(const CreateAudioDeviceCmd& c)
{
    createDevice(c.deviceId, c.sourceId, c.start, c.volume, c.flag0, c.flag1);
}

void AudioGrabberCommander::on(const DeleteAudioDeviceCmd& c)
{
    deleteDevice(c);
}

void AudioGrabberCommander::on(const SetVolAudioDeviceCmd& c)
{
    setDeviceVolume(c);
}

void AudioGrabberCommander::on(const SetMonoAudioDeviceCmd& c)
{
    if (m_recorders)
        m_recorders->SetDeviceMono(c.sourceId, c.mono != 0);
}

void AudioGrabberCommander::on(const UpdateMasterVolAudioCmd&)
{
    if (m_recorders)
        if (auto g = globalSettings())
            m_recorders->setMasterVolumeMode(g->getAudioMasterVolume());
}

void AudioGrabberCommander::on(GetAllAudioDevicesCmd& c)
{
    answerAllDevices(c);
}

void AudioGrabberCommander::on(AudioGrabberStartForSettingCmd& c)
{
    startTestMode(c);
}

void AudioGrabberCommander::on(AudioGrabberStopForSettingCmd& c)
{
    stopTestMode();
}

void AudioGrabberCommander::on(GetAllAudioDeviceCountCmd& c)
{
    c.count = selectedSourceCount();
    MutexLocker lock(m_listLock);
    c.offered = static_cast<int>(m_allDevices.size());
}

void AudioGrabberCommander::on(GetAudioDeviceListCmd& c)
{
    answerDeviceList(c);
}

void AudioGrabberCommander::on(const BroadcastingModeCmd& c)
{
    m_broadcastingMode.exchange(c.mode);
}

void AudioGrabberCommander::on(const StartAudioPacketInMainThreadCmd&)
{
    StartBroadcast();
    m_deviceAnswer.answer();
}

void AudioGrabberCommander::on(const StopAudioPacketInMainThreadCmd&)
{
    if (m_recording) {
        m_recording = false;
        StopBroadcast();
    }
    m_deviceAnswer.answer();
}

void AudioGrabberCommander::on(const SaveAudioMixerDevicesCmd&)
{
    saveAudioDevices();
}

void AudioGrabberCommander::on(const AudioMixSetCmd& c)
{
    m_autoMix = c.autoMix != 0;
    if (auto g = globalSettings())
        g->setAudioAutoMix(m_autoMix);
}

void AudioGrabberCommander::on(AudioRecordingCaptureManagerEnableCheckCmd& c)
{
    answerCaptureDeviceAudio(c);
}

void AudioGrabberCommander::on(const DisplayDebugInfoCmd& c)
{
    m_debugDisplay = c.show;
}

void AudioGrabberCommander::on(const AudioDevicesChangedCmd&)
{
    if (!m_recording || m_mixerWindowOpen)
        deviceChanged();
    else
        m_deviceChangePending = true;
}

void AudioGrabberCommander::on(const SelectedDeviceChangedCmd&)
{
    if (!m_recording)
        reselectDevices();
    else
        m_deviceChangePending = true;
}

void AudioGrabberCommander::deleteDevice(const DeleteAudioDeviceCmd& c)
{
    if (!m_recorders)
        return;
    if (c.sourceId >= 0)
        m_recorders->DeleteAudioDeviceBySourceId(c.sourceId);
    else
        m_recorders->DeleteAudioDevice(c.deviceId);
    noteInputsInTheMix();
    if (c.save)
        saveAudioDevices();
}

void AudioGrabberCommander::setDeviceVolume(const SetVolAudioDeviceCmd& c)
{
    if (!m_recorders)
        return;
    if (!c.deviceId.empty()) {
        m_recorders->ApplyDeviceSettings(c.deviceId, c.volume, c.mute, c.mono);
    } else {
        m_recorders->SetDeviceVolume(c.sourceId, c.volume, c.applyMute, c.mute);
        if (c.save)
            saveAudioDevices();
    }
}

void AudioGrabberCommander::answerDeviceList(GetAudioDeviceListCmd& c)
{
    MutexLocker lock(m_listLock);
    if (c.devices && (c.kind == AudioDeviceList::Camera || c.kind == AudioDeviceList::Screen)) {
        *c.devices = c.kind == AudioDeviceList::Camera ? m_cameraList : m_screenList;
        c.count = static_cast<int>(c.devices->size());
    }
}

void AudioGrabberCommander::answerCaptureDeviceAudio(AudioRecordingCaptureManagerEnableCheckCmd& c)
{
    c.audioTarget = this;
    c.sourceId = -1;
    std::vector<AudioRecorderMix::ChildInfo> children;
    if (m_recorders)
        m_recorders->GetChildren(children);
    for (const auto& ch : children)
        if (ch.entry.type == AudioDeviceEntry::TypeCaptureDevice && ch.hasRecorder) {
            c.sourceId = ch.sourceId;
            break;
        }
}

void AudioGrabberCommander::answerAllDevices(GetAllAudioDevicesCmd& command)
{
    if (command.devices) {
        MutexLocker lock(m_listLock);
        *command.devices = m_allDevices;
    }
    if (command.inUse) {
        command.inUse->clear();
        MutexLocker lock(m_recorderLock);
        if (m_recorders)
            m_recorders->GetDeviceRecords(*command.inUse);
    }
}

bool AudioGrabberCommander::hasDevice(const std::string& id)
{
    std::vector<AudioRecorderMix::ChildInfo> children;
    if (m_recorders)
        m_recorders->GetChildren(children);
    for (const auto& c : children)
        if (c.entry.id == id)
            return true;
    return false;
}

void AudioGrabberCommander::startTestMode(const AudioGrabberStartForSettingCmd& command)
{
    const AudioTestStages& stages = audioTestStages();
    if (command.connect && (!m_frameGrabber || !m_sink)) {
        log("AudioGrabberCommander: the audio test is not available (no frame grabber or sink stage)");
        return;
    }
    if (m_recording || m_testMode) {
        // the running devices belong to a broadcast or to the test already under way
        log("AudioGrabberCommander: the audio test is not started, the devices are in use");
        return;
    }
    {
        MutexLocker lock(m_recorderLock);
        newRecorderSet();
    }
    {
        MutexLocker lock(m_listLock);
        int counter = 0;
        if (!command.keepSaved)
            loadAudioDevices(counter, std::string(), std::string(), false);
        std::vector<AudioRecorderMix::ChildInfo> children;
        m_recorders->GetChildren(children);
        if (!(command.defaultsWhenEmpty && !children.empty())) {
            if (m_cameraIndex >= 0 && !hasDevice(m_cameraList[m_cameraIndex].id))
                createDevice(m_cameraList[m_cameraIndex].id, counter++, false, 1.0, command.mute, false);
            if (m_screenIndex >= 0 && !hasDevice(m_screenList[m_screenIndex].id))
                createDevice(m_screenList[m_screenIndex].id, counter++, false, 1.0, command.mute, false);
        }
        if (command.keepSaved) {
            int applied = 0;
            loadAudioDevices(applied, std::string(), std::string(), true);
        }
        saveAudioDevices();
        m_testDevicesPresent = !m_cameraList.empty() || !m_screenList.empty();
    }
    if (!command.connect)
        return;

    FindCameraSourceCommanderCmd find;
    root()->execCommand(&find);
    m_cameraSource = find.result != this ? find.result : nullptr;
    connectTestWiring();

    if (stages.applyAudioRate)
        stages.applyAudioRate();
    if (auto g = globalSettings()) {
        m_savedTest.sourceLog = g->getSourceLog();
        m_savedTest.encodeOnlyXFrames = g->getEncodeOnlyXFrames();
        m_savedTest.effectMode = g->getEffectMode();
        m_savedTest.deviceRate = g->getDeviceRate();
        g->setSourceLog(false);
        g->setEncodeOnlyXFrames(0);
        g->setDeviceRate(false);
    }
    if (auto general = generalSettings()) {
        m_savedTest.framesPerSecond = general->getFramesPerSecond();
        general->setFramesPerSecond(15.0);
    }
    if (stages.broadcastState && stages.setBroadcastState && stages.broadcastState() == BroadcastState::Idle)
        stages.setBroadcastState(BroadcastState::AudioTest);
    if (stages.checkAudioDevices)
        stages.checkAudioDevices();
    if (stages.queryCameraMode)
        stages.queryCameraMode();
    // the own frame grabber paces itself: no source it might wait for is switched on for it
    StopSourceCmd ownPace(VideoSource::Camera | VideoSource::Desktop);
    m_frameGrabber->execCommand(&ownPace);
    // set before the Start leaves: the frame grabber's thread may carry it back at once
    m_testMode = true;
    log("AudioGrabberCommander: audio test started");
    auto* start = new CommandPacket;
    start->kind = CommandPacket::Start;
    sendPacket(start, TestClockOut);
}

void AudioGrabberCommander::stopTestMode()
{
    MutexLocker lock(m_testLock);
    if (!m_testMode)
        return;
    auto* stop = new CommandPacket;
    stop->kind = CommandPacket::Stop;
    sendPacket(stop, TestClockOut);
    if (const auto& restore = audioTestStages().restoreAudioRate)
        restore();
}

void AudioGrabberCommander::endTestMode()
{
    MutexLocker lock(m_testLock);
    m_testMode = false;
    {
        MutexLocker recorders(m_recorderLock);
        if (m_recorders)
            m_recorders->PrepStop();
    }
    const AudioTestStages& stages = audioTestStages();
    if (stages.broadcastState && stages.setBroadcastState && stages.broadcastState() == BroadcastState::AudioTest)
        stages.setBroadcastState(BroadcastState::Idle);
    disconnectTestWiring();
    if (auto g = globalSettings()) {
        g->setSourceLog(m_savedTest.sourceLog);
        g->setEncodeOnlyXFrames(m_savedTest.encodeOnlyXFrames);
        g->setDeviceRate(m_savedTest.deviceRate);
    }
    if (auto general = generalSettings())
        general->setFramesPerSecond(m_savedTest.framesPerSecond);
    m_cameraSource = nullptr;
    log("AudioGrabberCommander: audio test ended");
}

void AudioGrabberCommander::connectTestWiring()
{
    disconnectTestWiring();
    connect(m_frameGrabber.get(), TestClockOut, StreamPin);
    if (m_cameraSource) {
        m_frameGrabber->connect(m_cameraSource, StreamPin, CameraTicksIn);
        m_cameraSource->connect(this, CameraTicksOut, StreamPin);
        m_cameraSource->connect(this, CameraPicturesOut, StreamPin);
    } else {
        // no camera source to pass the ticks: the frame grabber feeds the grabber itself
        m_frameGrabber->connect(this, StreamPin, StreamPin);
    }
    connect(m_mixer.get(), AudioPin, AudioPin);
    m_mixer->connect(m_preview.get(), AudioPin, StreamPin);
    m_preview->connect(m_sink.get(), StreamPin, AudioPin);
}

void AudioGrabberCommander::disconnectTestWiring()
{
    disconnect(TestClockOut);
    disconnect(AudioPin);
    if (m_cameraSource) {
        m_cameraSource->disconnect(CameraTicksOut);
        m_cameraSource->disconnect(CameraPicturesOut);
    }
    if (m_frameGrabber)
        m_frameGrabber->disconnect(StreamPin);
    m_mixer->disconnect(AudioPin);
    m_preview->disconnect(StreamPin);
}
