#include "pipeline/CameraCommander.h"

#include "capture/CaptureManager.h"
#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/LiveInstances.h"
#include "core/Log.h"
#include "core/PacketQueue.h"
#include "core/PixelFormat.h"
#include "core/VideoFrame.h"
#include "capture/CaptureEnvironment.h"
#include "os/Semaphore.h"
#include "os/Time.h"
#include "os/WaitableTimer.h"
#include "video/kernels/Drawing.h"
#include "video/kernels/FrameUtils.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kDefaultQueueLimit = 100;
}

CameraDeviceRecord::CameraDeviceRecord()
    : queue(std::make_shared<PacketQueue>(std::make_shared<Semaphore>())), frameEvent(std::make_shared<Event>()),
      intervalMutex(std::make_shared<Mutex>()), convertor(std::make_shared<FrameRateConvertor>()),
      watch(std::make_shared<PictureSourceWatch>())
{
}

// The trace lines frame the commands this commander acts on, not the rest of the tree's traffic
// (queue sizes and meter values, many a second on air), nor the volume, mono and debug
// switches.
struct CameraCommander::Handled
    : CommandList<Traced<StartSourceCmd, StopSourceCmd, EnableCaptureDeviceAudioCmd, DisableCaptureDeviceAudioCmd,
                         ChangeSourceFpsCmd, StartCameraPacketInMainThreadCmd, StopCameraPacketInMainThreadCmd,
                         DeviceAsyncDetectNotifyCmd, GetSettingDeviceInfoCmd, SettingDeviceAudioPresentCmd,
                         GetSettingDeviceFpsCmd, GetSettingDeviceResolutionCmd, DeviceStateEventCmd>,
                  SetCaptureDeviceAudioVolumeCmd, SetCaptureDeviceAudioMonoCmd, DisplayDebugInfoCmd> {};

CameraCommander::CameraCommander(CommandTarget* parent, std::string name, Seams parts)
    : CommandTarget(parent, std::move(name), false), m_parts(std::move(parts)), m_packetTarget(this)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(CommanderKind::Camera);
    if (!m_parts.settings)
        m_parts.settings = std::make_shared<CameraSettings>();
    m_records = std::make_shared<const RecordList>();
    LiveInstances<CameraCommander>::join(this);
}

CameraCommander::~CameraCommander()
{
    LiveInstances<CameraCommander>::leave(this);
    log("CameraCommander: CaptureManager is deleted");
    for (const auto& r : *currentRecords())
        clearQueue(*r);
}

double CameraCommander::now() const { return m_parts.now ? m_parts.now() : getTimeMs(); }

void CameraCommander::execute(Command& command)
{
    if (m_parts.commandRoot)
        m_parts.commandRoot->execCommand(&command);
    else
        capture_env::execute(command);
}

std::shared_ptr<const CameraCommander::RecordList> CameraCommander::currentRecords() const
{
    std::lock_guard<std::mutex> lock(m_recordsMutex);
    return m_records;
}

CameraCommander::RecordList CameraCommander::records() const { return *currentRecords(); }

void CameraCommander::setRecords(RecordList records)
{
    auto next = std::make_shared<const RecordList>(std::move(records));
    std::shared_ptr<const RecordList> old;
    {
        std::lock_guard<std::mutex> lock(m_recordsMutex);
        old = m_records;
        m_records = next;
    }
    // A record still used by a device thread stays alive through its own reference; only the
    // pictures left in the queues of records that are gone are freed here.
    for (const auto& r : *old)
        if (std::find(next->begin(), next->end(), r) == next->end())
            clearQueue(*r);
}

void CameraCommander::clearQueue(CameraDeviceRecord& record) { record.queue->clear(); }

void CameraCommander::initialize()
{
    ShowInitializingProgressCmd progress;
    progress.text = QString::fromUtf8("Initialize Camera Grabber");
    execute(progress);
    m_waitTimeOut = m_parts.settings->sourceTimeOut();
    m_placeholder = kernels::lostSignalPicture(m_placeholderWidth, m_placeholderHeight);
    CommandTarget::initialize();
}

std::shared_ptr<CameraDeviceRecord> CameraCommander::makeRecord()
{
    auto record = std::make_shared<CameraDeviceRecord>();
    record->device = m_parts.captureManager;
    record->deviceId = m_parts.settings->captureDevice();
    loadDeviceSettings(*record);
    return record;
}

void CameraCommander::loadDeviceSettings(CameraDeviceRecord& r)
{
    CameraSettings& s = *m_parts.settings;
    r.deviceConfig = s.cameraConfig(r.deviceId);
    r.width = s.widgetWidth();
    r.height = s.widgetHeight();
    r.frameRate = s.framesPerSecond();
    s.sdiAudioChannels(r.deviceId, r.leftChannel, r.rightChannel);
    r.mono = m_mono;
    r.volume = m_volume;
    r.mute = m_mute;
}

// ---- starting and stopping (GUI thread) ----

void CameraCommander::startDevices()
{
    log("CameraCommander::OnStartCommandPacket");
    if (m_parts.cameraMode && !m_parts.cameraMode())
        return;
    if (m_cameraState == 1) {
        for (const auto& r : *currentRecords())
            if (r->device)
                r->device->StopMonitoring();
        m_cameraState = 0;
    }
    CameraSettings& s = *m_parts.settings;
    m_sourceLog = s.sourceLog();
    m_queueLimit = s.queueSizeLimit();
    // A negative limit would never drop (it compares as a huge unsigned number).
    if (m_queueLimit < 0)
        m_queueLimit = kDefaultQueueLimit;
    m_debugText = s.displayDebugInfo();
    m_deviceRate = s.deviceRate();
    m_lastDropCheck = m_lastEraseLog = 0;
    m_lastFrameNumber = m_lastShownQueue = -1;
    m_missingFrames = m_tickCount = 0;
    m_droppedFrames = 0;
    m_refusing = true;
    m_placeholderRate = std::max(1.0, s.broadcastFrameRate());
    m_streaming3d = s.enable3dStreaming();
    m_orientation3d = s.orientation3d();
    m_smoothedTime = 0;
    if (s.captureDevice() == "none") {
        setRecords({});
        return;
    }
    auto record = makeRecord();
    AudioRecordingCaptureManagerEnableCheckCmd ask;
    execute(ask);
    if (ask.sourceId != -1 && ask.audioTarget) {
        log("CameraCommander:: AudioGrabbing from CaptureManager Enabled");
        record->audioTarget = ask.audioTarget;
        record->audioSourceId = ask.sourceId;
    } else {
        log("CameraCommander:: AudioGrabbing from CaptureManager Disabled");
    }
    setRecords({record});
    const auto list = currentRecords();
    for (std::size_t i = 0; i < list->size(); ++i) {
        CameraDeviceRecord& r = *(*list)[i];
        clearQueue(r);
        if (!prepareDevice(r, int(i))) {
            log("CameraCommander: camera is locked or something");
            CommandTarget::post(new BroadcastErrorNotifyCmd(BroadcastError::CameraOpen));
        }
        r.frameEvent->reset();
        r.lostState = 0;
        r.startTime = r.lastSendTime = now();
        r.framesSent = 0;
        r.paused = false;
        if (r.device) {
            r.device->StartMonitoring();
            log("CameraCommander: Start monitoring");
        }
        if (!r.device || !r.device->IsRunning()) {
            log("CameraCommander: camera is locked or something");
            CommandTarget::post(new BroadcastErrorNotifyCmd(BroadcastError::CameraOpen));
        }
    }
    m_cameraState = 2;
}

bool CameraCommander::prepareDevice(CameraDeviceRecord& r, int index)
{
    if (!r.device || !r.device->SelectDevice(r.deviceId))
        return false;
    if (!r.device->LoadDeviceConfig(r.deviceConfig.data(), int(r.deviceConfig.size())))
        r.device->SetRequestedFormat(r.width, r.height, r.frameRate);
    CameraSettings& s = *m_parts.settings;
    r.device->SetDropFirstFrames(s.dropFirstBmFrames());
    r.device->SetCardAudioRenderMode(false);
    r.device->SetDeinterlace(s.deinterlace());
    r.deinterlace = r.device->IsInterlaced();
    r.device->SetVideoCallbackTarget(m_packetTarget.load(), index);
    if (r.audioTarget) {
        r.device->SetAudioCallbackTarget(r.audioTarget, r.audioSourceId);
        r.device->SetAudioChannelPair(r.leftChannel, r.rightChannel);
        r.device->SetAudioMono(r.mono);
        r.device->SetAudioVolume(r.volume, r.mute);
        r.device->EnableAudio();
    } else {
        r.device->SetAudioCallbackTarget(nullptr, -1);
        r.device->DisableAudio();
    }
    int tpf = 1000, tps = 30000, outD = 0, outS = 0;
    r.device->GetFrameRate(tpf, tps);
    if (m_deviceRate && computeOutputFrameTiming(tpf, tps, outD, outS)) {
        r.rateReduced = true;
        r.convertor->init(tpf, tps, outD, outS);
    } else {
        r.rateReduced = false;
    }
    r.deviceDropped = r.devicePassed = -1;
    r.dropFactor = r.dropCredit = 0;
    return true;
}

void CameraCommander::onStopBroadcastCmd()
{
    for (const auto& r : *currentRecords()) {
        if (!r->device)
            continue;
        r->device->StopMonitoring();
        r->device->SetVideoCallbackTarget(nullptr, -1);
        log("CameraCommander::onStopBroadcastCmd - Stop monitoring");
    }
    for (const auto& r : *currentRecords())
        r->watch->stop();
    m_cameraState = 0;
    setRecords({});
}

void CameraCommander::onDeviceStateEventCmd(const std::string& device, DeviceState state)
{
    if (m_cameraState == 0)
        return;
    const auto list = currentRecords();
    for (std::size_t i = 0; i < list->size(); ++i) {
        CameraDeviceRecord& r = *(*list)[i];
        if (r.deviceId != device)
            continue;
        if (state == DeviceState::Removed || state == DeviceState::ModeChanged) {
            r.lostState = 1;
            log("CameraCommander::onDeviceStateEventCmd - device unplugged or its media is changed or lost");
            if (r.device)
                r.device->StopMonitoring();
            SetFrameGrabberSync sync(true);
            execute(sync);
        } else if (state == DeviceState::Arrived) {
            DeviceStartAgain(r, int(i));
        }
    }
}

bool CameraCommander::DeviceStartAgain(CameraDeviceRecord& r, int index)
{
    if (!r.device || r.device->IsRunning())
        return false;
    r.lostState = 2;
    if (!prepareDevice(r, index) || !r.device->IsDeviceAvailable()) {
        r.lostState = 1;
        return false;
    }
    log("CameraCommander::DeviceStartAgain - camera is available again");
    r.lostState = 0;
    r.device->StartMonitoring();
    if (!r.device->IsRunning()) {
        log("CameraCommander::DeviceStartAgain - not started");
        CommandTarget::post(new BroadcastErrorNotifyCmd(BroadcastError::CameraOpen));
        return true;
    }
    SetFrameGrabberSync sync(false);
    execute(sync);
    return true;
}

void CameraCommander::enableDeviceAudio(CommandTarget* target, int sourceId)
{
    if (m_cameraState == 0) {
        m_packetTarget = nullptr;
        auto record = makeRecord();
        record->audioTarget = target;
        record->audioSourceId = sourceId;
        setRecords({record});
        if (prepareDevice(*record, 0)) {
            record->device->StartMonitoring();
            m_cameraState = 1;
        }
        return;
    }
    const auto list = currentRecords();
    if (list->empty() || !(*list)[0]->device)
        return;
    CameraDeviceRecord& r = *(*list)[0];
    r.audioTarget = target;
    r.audioSourceId = sourceId;
    r.device->SetAudioCallbackTarget(target, sourceId);
    r.device->EnableAudio();
}

void CameraCommander::disableDeviceAudio()
{
    const auto list = currentRecords();
    if (list->empty())
        return;
    CameraDeviceRecord& r = *(*list)[0];
    r.audioTarget = nullptr;
    r.audioSourceId = -1;
    if (r.device) {
        r.device->SetAudioCallbackTarget(nullptr, -1);
        r.device->DisableAudio();
        if (m_cameraState == 1)
            r.device->StopMonitoring();
    }
    if (m_cameraState == 1) {
        setRecords({});
        m_cameraState = 0;
    }
}

void CameraCommander::on(const StartSourceCmd& c)
{
    if (c.sources.has(VideoSource::Camera))
        resumeDelivery();
}

void CameraCommander::on(const StopSourceCmd& c)
{
    if (c.sources.has(VideoSource::Camera))
        pauseDelivery();
}

double CameraCommander::frameIntervalMs() const
{
    const auto list = currentRecords();
    if (list->empty())
        return 0.0;
    MutexLocker lock(*(*list)[0]->intervalMutex);
    return (*list)[0]->interval;
}

double CameraCommander::longestFrameIntervalOfAllMs()
{
    return LiveInstances<CameraCommander>::largest([](const CameraCommander& camera) { return camera.frameIntervalMs(); });
}

void CameraCommander::on(const EnableCaptureDeviceAudioCmd& c)
{
    enableDeviceAudio(c.target, c.sourceId);
}

void CameraCommander::on(const DisableCaptureDeviceAudioCmd&)
{
    disableDeviceAudio();
}

void CameraCommander::on(const SetCaptureDeviceAudioVolumeCmd& c)
{
    m_volume = c.volume;
    m_mute = c.mute != 0;
    const auto list = currentRecords();
    if (!list->empty()) {
        (*list)[0]->volume = m_volume;
        (*list)[0]->mute = m_mute;
        if ((*list)[0]->device)
            (*list)[0]->device->SetAudioVolume(m_volume, m_mute);
    }
}

void CameraCommander::on(const SetCaptureDeviceAudioMonoCmd& c)
{
    m_mono = c.mono != 0;
    const auto list = currentRecords();
    if (!list->empty()) {
        (*list)[0]->mono = m_mono;
        if ((*list)[0]->device)
            (*list)[0]->device->SetAudioMono(m_mono);
    }
}

void CameraCommander::on(const ChangeSourceFpsCmd& c)
{
    const auto list = currentRecords();
    CaptureDeviceInfo info;
    if (c.oldFps - c.newFps >= 2.0 && list->size() == 1 && (*list)[0]->device &&
        (*list)[0]->device->GetDeviceInfo(info) &&
        (info.typeText == capture_type::CaptureCard || info.typeText == capture_type::DvCam))
        CommandTarget::post(new BroadcastErrorNotifyCmd(BroadcastError::EncoderTooSlow));
}

void CameraCommander::on(const StartCameraPacketInMainThreadCmd&)
{
    startDevices();
    m_deviceAnswer.answer();
}

void CameraCommander::on(const StopCameraPacketInMainThreadCmd&)
{
    onStopBroadcastCmd();
    m_deviceAnswer.answer();
}

void CameraCommander::on(const DisplayDebugInfoCmd& c)
{
    m_debugText = c.show;
}

void CameraCommander::on(const DeviceAsyncDetectNotifyCmd& c)
{
    const auto list = currentRecords();
    CaptureDeviceInfo info;
    if (list->size() == 1 && (*list)[0]->device && (*list)[0]->device->GetDeviceInfo(info) &&
        info.typeText == capture_type::CaptureCard) {
        captureLog("CameraCommander: Capture card timestamp problem detected async (%.2fms)",
                   c.timeMs);
        CommandTarget::post(new BroadcastErrorNotifyCmd(BroadcastError::CaptureCardAsync));
    }
}

void CameraCommander::on(const DeviceStateEventCmd& c)
{
    onDeviceStateEventCmd(c.device, c.state);
}

void CameraCommander::resumeDelivery()
{
    m_packetTarget = this;
    const auto list = currentRecords();
    for (std::size_t i = 0; i < list->size(); ++i) {
        CameraDeviceRecord& r = *(*list)[i];
        if (r.paused)
            r.lastSendTime = now();
        r.paused = false;
        if (r.device)
            r.device->SetVideoCallbackTarget(this, int(i));
    }
}

void CameraCommander::pauseDelivery()
{
    m_packetTarget = nullptr;
    for (const auto& r : *currentRecords()) {
        r->paused = true;
        if (r->device)
            r->device->SetVideoCallbackTarget(nullptr, -1);
    }
}

std::shared_ptr<CaptureManager> CameraCommander::queriedDevice()
{
    // While no device runs, the facade is asked about the configured device.
    std::shared_ptr<CaptureManager> device = m_parts.captureManager;
    const auto list = currentRecords();
    if (m_cameraState != 0 && !list->empty())
        device = (*list)[0]->device;
    else if (device)
        device->SelectDevice(m_parts.settings->captureDevice());
    return device;
}

void CameraCommander::on(GetSettingDeviceInfoCmd& c)
{
    if (const auto device = queriedDevice())
        device->GetDeviceInfo(c.info);
}

void CameraCommander::on(SettingDeviceAudioPresentCmd& c)
{
    if (const auto device = queriedDevice()) {
        device->GetDeviceInfo(c.info);
        c.audioPresent = device->HasAudioInput();
    }
}

void CameraCommander::on(GetSettingDeviceFpsCmd& c)
{
    if (const auto device = queriedDevice()) {
        int tpf = 1000, tps = 30000;
        device->GetFrameRate(tpf, tps);
        computeOutputFrameTiming(tpf, tps, c.divisor, c.dividend);
    }
}

void CameraCommander::on(GetSettingDeviceResolutionCmd& c)
{
    if (const auto device = queriedDevice())
        device->GetResolution(c.width, c.height);
}

// ---- markers (frame grabber thread) ----

void CameraCommander::OnStartCommandPacket(CommandPacket* packet)
{
    ShowStartingProgressCmd* progress = new ShowStartingProgressCmd();
    progress->text = QString::fromUtf8("Starting Camera");
    CommandTarget::post(progress);
    m_deviceAnswer.expect();
    StartCameraPacketInMainThreadCmd* start = new StartCameraPacketInMainThreadCmd();
    start->packet = packet;
    CommandTarget::post(start);
    if (!m_deviceAnswer.await(unsigned(std::max(0, m_waitTimeOut)))) {
        log("CameraCommander::OnStartCommandPacket - error while waiting for camera started event");
        CommandTarget::post(new BroadcastErrorNotifyCmd(BroadcastError::CameraOpen));
    }
    m_firstTickTime = now();
}

void CameraCommander::OnStopCommandPacket()
{
    log("CameraCommander::OnStopCommandPacket() enter");
    ShowStoppingProgressCmd* progress = new ShowStoppingProgressCmd();
    progress->text = QString::fromUtf8("Stopping Camera");
    CommandTarget::post(progress);
    m_deviceAnswer.expect();
    CommandTarget::post(new StopCameraPacketInMainThreadCmd());
    if (!m_deviceAnswer.await(unsigned(std::max(0, m_waitTimeOut))))
        log("CameraCommander::OnStopCommandPacket - error while waiting for camera stopped event");
    log("CameraCommander::OnStopCommandPacket() leave");
}

void CameraCommander::onThreadsStopping()
{
    // This is the GUI thread taking the tree down: it stops the devices itself, as the stop
    // posted to it would have, so that no device calls back into a deleted stage.
    if (m_cameraState != 0)
        onStopBroadcastCmd();
    m_deviceAnswer.abandon();
}

void CameraCommander::ReceivePacket(Packet* packet, int) { sendPacket(packet, PicturesOut); }

void CameraCommander::ReceiveCommandPacket(CommandPacket* packet, int)
{
    if (packet->kind == CommandPacket::Tick) {
        handleTick(packet);
        return;
    }
    CommandTarget::ReceiveCommandPacket(packet, PicturesOut);
}

// ---- pictures ----

void CameraCommander::AddPacket(Packet* packet)
{
    if (!packet)
        return;
    auto* picture = dynamic_cast<VideoFrame*>(packet);
    if (m_refusing || !picture) {
        delete packet;
        return;
    }
    // The records may be replaced on the GUI thread: hold this list for the whole hand-over
    // and refuse a source id that names no record.
    const auto list = currentRecords();
    if (picture->sourceId < 0 || std::size_t(picture->sourceId) >= list->size()) {
        delete packet;
        return;
    }
    std::shared_ptr<CameraDeviceRecord> hold = (*list)[std::size_t(picture->sourceId)];
    CameraDeviceRecord& r = *hold;
    r.watch->delivered(now());
    if (m_streaming3d && picture->layout3D == 0)
        picture->layout3D = m_orientation3d;
    if (r.rateReduced) {
        r.convertor->add(picture);
        packet = r.convertor->take();
        if (!packet)
            return;
    }
    if (std::uint32_t(r.queue->size()) >= std::uint32_t(m_queueLimit)) {
        m_droppedFrames += r.queue->dropOneRandom();
        const double t = now();
        if (t - m_lastEraseLog > 5000) {
            logf2("CameraCommander::AddPacket Erase Frame, Qsize %d, total Drop %d", r.queue->size(), m_droppedFrames.load());
            m_lastEraseLog = t;
        }
    }
    r.queue->push(packet);
    const int length = r.queue->size();
    if (m_debugText && length != m_lastShownQueue) {
        m_lastShownQueue = length;
        DisplayTextCmd text;
        text.text = QString::fromUtf8("Camera queue: %1").arg(length);
        text.line = 1;
        text.textColour = 0xff000000u;
        text.backgroundColour = 0xffffffffu;
        execute(text);
    }
    const double t = now();
    {
        MutexLocker lock(*r.intervalMutex);
        r.interval = t - r.lastPictureTime;
    }
    r.lastPictureTime = t;
    r.frameEvent->set();
}

void CameraCommander::handleTick(CommandPacket* tick)
{
    m_refusing = false;
    const double t = now();
    if (m_tickCount == 0)
        m_firstTickTime = t;
    ++m_tickCount;
    const auto list = currentRecords();
    for (std::size_t i = 0; i < list->size(); ++i) {
        CameraDeviceRecord& r = *(*list)[i];
        r.watch->asked(t);
        r.dropFactor = std::min(tick->dropFactor, 29.0);
        if (r.lostState == 1) {
            if (!r.queue->isEmpty()) {
                logf2("CameraCommander: ++++++ DEVICE[%d] OK (%d frames)", int(i), r.queue->size());
                r.lostState = 0;
            }
            if (VideoFrame* placeholder = makePlaceholderFrame(int(i)))
                sendPacket(placeholder, PicturesOut);
            r.lastSendTime = t;
            if (tick->frameFlag) {
                WaitableTimer timer;
                timer.waitFor(unsigned(1000.0 / m_placeholderRate));
            }
            continue;
        }
        const double limit = (t - m_firstTickTime < 10000 && r.framesSent <= 10) ? 10000.0 : 500.0;
        if (t - r.lastSendTime >= limit && r.lostState == 0) {
            captureLog("CameraCommander: ----- DEVICE[%d] LOST (%.2f > %.2f)", int(i), t - r.lastSendTime, limit);
            r.lostState = 1;
        }
        Packet* picture = takeFrame(tick->desktopActive != 0, tick->frameFlag != 0, r, limit);
        if (!picture)
            continue;
        if (picture->length == 0) {
            delete picture;
            continue;
        }
        ++r.framesSent;
        r.lastSendTime = t;
        const int droppedBefore = r.deviceDropped;
        if (t - 3000 > m_lastDropCheck) {
            m_lastDropCheck = t;
            checkDeviceDrops(r);
        }
        const int number = picture->tag;
        if (m_lastFrameNumber >= 0 && (number != m_lastFrameNumber + 1 || r.deviceDropped != droppedBefore)) {
            m_missingFrames += std::max(0, number - m_lastFrameNumber - 1);
            CommandTarget::post(new NotifyCameraDropFramesCmd(m_missingFrames, r.queue->size(), m_droppedFrames.load(),
                                                              r.deviceDropped, r.devicePassed));
        }
        m_lastFrameNumber = number;
        sendPacket(picture, PicturesOut);
    }
    sendPacket(tick, PicturesOut);
}

Packet* CameraCommander::takeFrame(bool desktopActive, bool frameFlag, CameraDeviceRecord& r, double silenceLimit)
{
    if (r.queue->isEmpty() && frameFlag)
        r.frameEvent->waitFor(unsigned(silenceLimit));
    r.dropCredit += r.dropFactor;
    if (r.dropFactor > 0 && !r.queue->isEmpty()) {
        while (r.dropCredit >= 1.0) {
            if (Packet* old = r.queue->pop()) {
                delete old;
                ++m_droppedFrames;
            }
            r.dropCredit -= 1.0;
        }
    }
    Packet* picture = r.queue->pop();
    if (desktopActive) {
        while (!r.queue->isEmpty()) {
            delete picture;
            ++m_droppedFrames;
            picture = r.queue->pop();
        }
    }
    r.frameEvent->reset();
    if (picture && r.deinterlace)
        picture = deinterlaceFrame(picture);
    return picture;
}

VideoFrame* CameraCommander::makePlaceholderFrame(int index)
{
    if (m_placeholder.empty())
        return nullptr;
    auto* frame = new VideoFrame(int(m_placeholder.size()), 0, capture_env::allocator());
    if (!frame->data || frame->length != int(m_placeholder.size())) {
        delete frame;
        return nullptr;
    }
    std::memcpy(frame->data, m_placeholder.data(), m_placeholder.size());
    frame->placeholder = 1;
    frame->sourceId = index;
    frame->sourceKind = VideoFrame::SourceCaptureDevice;
    frame->width = m_placeholderWidth;
    frame->height = m_placeholderHeight;
    frame->stride = m_placeholderWidth * 3;
    frame->setAspectRatio(double(m_placeholderWidth) / m_placeholderHeight);
    frame->pixelFormat = PixelRGB24;
    return frame;
}

Packet* CameraCommander::deinterlaceFrame(Packet* packet)
{
    auto* picture = dynamic_cast<VideoFrame*>(packet);
    if (!picture)
        return packet;
    auto* copy = new VideoFrame(picture, picture->length, capture_env::allocator());
    if (!copy->data || copy->length != picture->length || picture->height <= 0) {
        delete copy;
        return packet;
    }
    if (picture->pixelFormat == PixelYUV12) {
        // Each plane on its own: the luma rows, then the two chroma planes of half size.
        const int chromaWidth = (picture->width + 1) / 2, chromaHeight = (picture->height + 1) / 2;
        const std::size_t luma = std::size_t(picture->stride) * std::size_t(picture->height);
        const std::size_t chroma = std::size_t(chromaWidth) * std::size_t(chromaHeight);
        if (std::size_t(picture->length) < luma + 2 * chroma) {
            delete copy;
            return packet;
        }
        kernels::deinterlaceBlend(picture->data, picture->width, picture->height, 8, picture->stride, copy->data);
        for (std::size_t plane = luma; plane < luma + 2 * chroma; plane += chroma)
            kernels::deinterlaceBlend(picture->data + plane, chromaWidth, chromaHeight, 8, chromaWidth,
                                      copy->data + plane);
    } else {
        kernels::deinterlaceBlend(picture->data, picture->width, picture->height, picture->bitsPerPixel(),
                                  picture->stride, copy->data);
    }
    copy->furtherInt = 2;
    delete picture;
    return copy;
}

void CameraCommander::checkDeviceDrops(CameraDeviceRecord& r)
{
    CaptureDeviceInfo info;
    if (!r.device || !r.device->GetDeviceInfo(info))
        return;
    if (info.typeText != capture_type::CaptureCard && info.typeText != capture_type::DvCam)
        return;
    int dropped = 0, passed = 0;
    if (!r.device->GetDroppedFrameCounts(dropped, passed))
        return;
    if (r.droppedBase == -1)
        r.droppedBase = dropped;
    if (r.passedBase == -1)
        r.passedBase = passed;
    r.deviceDropped = dropped - r.droppedBase;
    r.devicePassed = passed - r.passedBase;
    if (r.deviceDropped > 0 || r.devicePassed > 0)
        logf2("Drop info: dropped %i, not dropped %i", r.deviceDropped, r.devicePassed);
}

int64_t CameraCommander::smoothTime(int64_t time)
{
    if (m_smoothedTime == 0)
        m_smoothedTime = time;
    else
        m_smoothedTime = int64_t(0.05 * double(time) + 0.95 * double(m_smoothedTime));
    return m_smoothedTime;
}

bool CameraCommander::getStateFlag() { return m_sourceLog; }
