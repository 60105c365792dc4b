#include "dialogs/devices/DeviceConfigWndCommander.h"

#include "capture/CaptureManager.h"
#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "core/settings/SettingsBase.h"
#include "dialogs/common/DialogCodes.h"
#include "dialogs/devices/CamPropertiesWindow.h"
#include "dialogs/devices/DeviceConfigWnd.h"
#include "dialogs/preview/PreviewWindow.h"
#include "os/Time.h"
#include "pipeline/ColorspaceConverterCommander.h"
#include "pipeline/DeviceQueries.h"
#include "pipeline/SinkCommander.h"
#include "pipeline/UvMeterCommander.h"
#include "ui/kit/Button.h"
#include "ui/kit/UvMeter.h"
#include "ui/kit/WindowStacking.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

} // namespace

struct DeviceConfigWndCommander::Handled
    : CommandList<Traced<QuitCmd, SelectedDeviceChangedCmd, ShowDeviceConfigCmd>, AudioMixerUvMeterValueCmd> {};

DeviceConfigWndCommander::DeviceConfigWndCommander(CommandTarget* parent, const char* name, Seams seams)
    : WindowController(parent, name), m_seams(std::move(seams))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    keepCommandsFromChildren(); // the meter stage and the sink are its pins' ends and take no commands
}

DeviceConfigWndCommander::~DeviceConfigWndCommander()
{
    m_previewOn = false;
    m_audioRouted = false;
    if (m_uvMeter)
        removeChild(m_uvMeter.get());
    if (m_sink)
        removeChild(m_sink.get());
    delete m_window;
    delete m_properties;
}

double DeviceConfigWndCommander::now() const
{
    return m_seams.now ? m_seams.now() : getTimeMs();
}

void DeviceConfigWndCommander::initialize()
{
    m_uvMeter = std::make_unique<UvMeterCommander>(this, "UvMeter");
    addChild(m_uvMeter.get());
    m_sink = std::make_unique<SinkCommander>(this, "SinkCommander");
    addChild(m_sink.get());
    m_window = new DeviceConfigWnd(nullptr);
    m_window->finishButton()->setClickedHandler(&m_finishHandler);
    m_window->cancelButton()->setClickedHandler(&m_cancelHandler);
    m_window->closeButton()->setClickedHandler(&m_closeHandler);
    attachWindow(HubWindow::DeviceConfig, m_window);
    m_properties = new CamPropertiesWindow(nullptr);
    m_properties->hide();
    attachWindow(HubWindow::DeviceConfig, m_properties);
    WindowController::initialize();
}

void DeviceConfigWndCommander::on(const QuitCmd&)
{
    closeOpenDialog();
}

void DeviceConfigWndCommander::on(const SelectedDeviceChangedCmd&)
{
    closeOpenDialog();
}

void DeviceConfigWndCommander::on(ShowDeviceConfigCmd& show)
{
    show.changed = showDeviceConfiguration(show.parent);
}

bool DeviceConfigWndCommander::showDeviceConfiguration(QWidget* owner)
{
    if (m_mode != NoDeviceDialog || !m_window)
        return false;
    // Both dialogs belong to the window that asked for them.
    keepAboveOwner(m_window, owner);
    keepAboveOwner(m_properties, owner);
    if (m_seams.broadcastState && m_seams.broadcastState() != BroadcastState::Idle) {
        // The device feeds the broadcast; taking its callbacks or stopping it would end the
        // live picture.
        log("DeviceConfigWndCommander: broadcast running, device configuration not opened");
        return false;
    }
    settings::SettingsBase* global = m_seams.global ? m_seams.global() : nullptr;
    if (!global)
        return false;
    CaptureDeviceInfo info;
    if (m_seams.selectedDevice)
        info = m_seams.selectedDevice();
    else
        querySettingDeviceInfo(info);
    const std::string& path = info.deviceId;
    std::string config = global->getCameraConfig(path);
    int left = 0, right = 0;
    global->getSdiAudioChannels(path, left, right);
    const bool accepted = info.cardFlag ? runCardDialog(path, config, left, right) : runCameraPropertiesDialog(path, config);
    m_mode = NoDeviceDialog;
    if (accepted) {
        global->setCameraConfig(path, config);
        global->setSdiAudioChannels(path, left, right);
    }
    return accepted;
}

bool DeviceConfigWndCommander::runCardDialog(const std::string& devicePath, std::string& config, int& left, int& right)
{
    const std::shared_ptr<CaptureManager> manager = m_seams.captureManager;
    if (!manager || !manager->SelectDevice(devicePath) || !manager->GetConfigurator())
        return false;
    manager->LoadDeviceConfig(config.data(), static_cast<int>(config.size()));
    m_mode = CardDialogOpen;
    {
        Lock lock(m_frameLock);
        m_lastPreviewMs = now();
        connect(m_uvMeter.get(), StreamPin, StreamPin);
        m_uvMeter->connect(m_sink.get(), StreamPin, AudioPin);
    }
    m_audioRouted = true;
    manager->SetVideoCallbackTarget(this, 0);
    manager->SetAudioCallbackTarget(this, 0);
    manager->SetAudioVolume(1000, false);
    manager->SetAudioChannelPair(left, right);
    manager->SetCardAudioRenderMode(true);
    manager->EnableAudio();
    {
        auto* start = new CommandPacket();
        start->kind = CommandPacket::Start;
        Lock lock(m_frameLock);
        sendPacket(start, StreamPin);
    }
    int width = 0, height = 0;
    manager->GetResolution(width, height);
    m_window->setCaptureDevice(manager);
    m_window->fitPreview(width, height);
    const QRect place = DeviceConfigWnd::previewRect(width, height);
    m_previewWidth = place.width();
    m_previewHeight = place.height();
    m_stillShown = true;
    manager->StartMonitoring();
    m_previewOn = true;

    m_window->raise();
    if (m_seams.onShown)
        QTimer::singleShot(0, m_window, [this] { m_seams.onShown(CardDialogOpen); });
    const int result = m_window->exec();

    m_previewOn = false;
    manager->StopMonitoring();
    manager->SetCardAudioRenderMode(false);
    // The window outlives the dialog: the device must not keep feeding it.
    manager->SetVideoCallbackTarget(nullptr, -1);
    manager->SetAudioCallbackTarget(nullptr, -1);
    m_audioRouted = false;
    if (result == DialogAccepted) {
        config = manager->SaveDeviceConfig();
        manager->GetAudioChannelPair(left, right);
    }
    {
        auto* stop = new CommandPacket();
        stop->kind = CommandPacket::Stop;
        Lock lock(m_frameLock);
        sendPacket(stop, StreamPin);
        disconnect(StreamPin);
        m_uvMeter->disconnect(StreamPin);
    }
    return result == DialogAccepted;
}

bool DeviceConfigWndCommander::runCameraPropertiesDialog(const std::string& devicePath, std::string& config)
{
    const std::shared_ptr<CaptureManager> manager = m_seams.captureManager;
    if (!manager || !manager->SelectDevice(devicePath))
        return false;
    int width = 0, height = 0;
    double fps = 0.0;
    if (m_seams.broadcastFormat)
        m_seams.broadcastFormat(width, height, fps);
    // Nothing saved: the window shows the format the broadcast would open the camera in,
    // whatever ran the camera before.
    if (!manager->LoadDeviceConfig(config.data(), static_cast<int>(config.size())) && m_seams.broadcastFormat)
        manager->SetRequestedFormat(width, height, fps);
    m_mode = CameraPropertiesOpen;
    std::vector<MediaTypePtr> types;
    manager->GetMediaTypes(types);
    m_properties->setWantedFrameRate(fps);
    m_properties->setMediaTypes(types, manager->GetCurrentMediaType());
    m_properties->raise();
    if (m_seams.onShown)
        QTimer::singleShot(0, m_properties, [this] { m_seams.onShown(CameraPropertiesOpen); });
    if (m_properties->exec() != DialogAccepted)
        return false;
    if (MediaTypePtr chosen = m_properties->selectedMediaType())
        manager->SetMediaType(chosen);
    config = manager->SaveDeviceConfig();
    return true;
}

void DeviceConfigWndCommander::closeOpenDialog()
{
    if (m_mode == CardDialogOpen)
        endCardDialog(DialogClosed);
    else if (m_mode == CameraPropertiesOpen)
        m_properties->done(DialogClosed);
}

void DeviceConfigWndCommander::endCardDialog(int code)
{
    QCoreApplication::sendPostedEvents();
    {
        // Once released, no frame is being drawn and none will be.
        Lock lock(m_frameLock);
        m_previewOn = false;
    }
    QCoreApplication::processEvents();
    if (m_window)
        m_window->done(code);
}

void DeviceConfigWndCommander::onFinishClicked()
{
    endCardDialog(DialogAccepted);
}

void DeviceConfigWndCommander::onCancelClicked()
{
    endCardDialog(DialogCancelled);
}

void DeviceConfigWndCommander::onCloseClicked()
{
    endCardDialog(DialogClosed);
}

void DeviceConfigWndCommander::on(const AudioMixerUvMeterValueCmd& cmd)
{
    // The meter stage reports every source it sees; the card's own sound is source 0.
    if (m_mode != CardDialogOpen || !m_window || cmd.sourceId != 0)
        return;
    m_window->leftMeter()->setLevel(cmd.peakLeft);
    m_window->leftMeter()->update();
    m_window->rightMeter()->setLevel(cmd.peakRight);
    m_window->rightMeter()->update();
}

void DeviceConfigWndCommander::AddPacket(Packet* packet)
{
    if (!packet)
        return;
    if (packet->type == Packet::Video) {
        std::unique_ptr<Packet> received(packet);
        if (auto* frame = dynamic_cast<VideoFrame*>(packet))
            showPreviewFrame(frame);
        return;
    }
    if (packet->type == Packet::Audio) {
        Lock lock(m_frameLock);
        if (m_audioRouted) {
            sendPacket(packet, StreamPin); // the meter stage passes it on to the sink
            return;
        }
    }
    delete packet;
}

void DeviceConfigWndCommander::showPreviewFrame(VideoFrame* frame)
{
    Lock lock(m_frameLock);
    if (!m_previewOn || !m_window)
        return;
    const double t = now();
    if (!(t - m_lastPreviewMs > kPreviewIntervalMs))
        return;
    m_lastPreviewMs = t;
    if (m_stillShown.exchange(false))
        QMetaObject::invokeMethod(m_window->preview(), [p = m_window->preview()] { p->clearFrame(); },
                                  Qt::QueuedConnection);
    std::unique_ptr<VideoFrame> converted;
    const VideoFrame* shown = frame;
    if (frame->pixelFormat != PixelRGB24 && frame->pixelFormat != PixelRGB32) {
        converted.reset(ColorspaceConverterCommander::convertVideoFrameToRgb32(*frame, m_previewWidth, m_previewHeight));
        if (!converted)
            return; // an unconverted picture would be drawn as garbage
        shown = converted.get();
    }
    const int bits = shown->bitsPerPixel();
    if (!shown->data || shown->length < std::int64_t(shown->stride) * shown->height)
        return;
    if (m_seams.frameShown)
        m_seams.frameShown(shown->width, shown->height, bits);
    m_window->showFrame(shown->data, shown->width, shown->height, bits, shown->bottomUp != 0, true, 0);
}
