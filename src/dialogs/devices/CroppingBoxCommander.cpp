#include "dialogs/devices/CroppingBoxCommander.h"

#include "capture/CaptureManager.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "core/settings/SettingsBase.h"
#include "dialogs/common/DialogCodes.h"
#include "dialogs/devices/CroppingWinBox.h"
#include "os/Time.h"
#include "pipeline/AnaglyphInPlace.h"
#include "pipeline/ColorspaceConverterCommander.h"
#include "ui/kit/Button.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/Edit.h"
#include "ui/kit/WindowStacking.h"

#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
constexpr double kFrameIntervalMs = 50.0;
constexpr int kRepeatDelayTicks = 10;

} // namespace

void CroppingBoxBtnHandler::invoke()
{
    m_controller->runAction(m_code);
}

CropBtnTimer::CropBtnTimer(CroppingBoxCommander* controller, int stepCode)
    : m_controller(controller), m_timer(startTimer(50)), m_step(stepCode)
{
}

CropBtnTimer::~CropBtnTimer()
{
    if (m_timer)
        killTimer(m_timer);
}

void CropBtnTimer::tick()
{
    if (m_ticks < kRepeatDelayTicks)
        ++m_ticks;
    else
        m_controller->step(m_step);
}

void CropBtnTimer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer)
        tick();
}

struct CroppingBoxCommander::Handled : CommandList<Traced<QuitCmd, SelectedDeviceChangedCmd, CroppingBoxCmd>> {};

CroppingBoxCommander::CroppingBoxCommander(CommandTarget* parent, const char* name, Seams seams)
    : WindowController(parent, name), m_seams(std::move(seams))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
}

CroppingBoxCommander::~CroppingBoxCommander()
{
    if (m_window)
        endWindow(DialogClosed, false);
}

double CroppingBoxCommander::now() const
{
    return m_seams.now ? m_seams.now() : getTimeMs();
}

bool CroppingBoxCommander::monitoring()
{
    Lock lock(m_lock);
    return m_monitoring;
}

void CroppingBoxCommander::on(const QuitCmd&)
{
    if (monitoring())
        closeWindow();
}

void CroppingBoxCommander::on(const SelectedDeviceChangedCmd&)
{
    if (monitoring())
        closeWindow();
}

void CroppingBoxCommander::on(const CroppingBoxCmd& c)
{
    onStartBroadcastCmd(c.parent, c.ratioWidth, c.ratioHeight);
}

void CroppingBoxCommander::onStartBroadcastCmd(QWidget* beside, int numerator, int denominator)
{
    if (m_busy)
        return;
    // The camera belongs to a running broadcast: taking its callback and stopping it here would
    // end the live picture.
    if (m_seams.broadcastState && m_seams.broadcastState() != BroadcastState::Idle) {
        log("CroppingBoxCommander::onStartBroadcastCmd - broadcast running, cropping box not opened");
        return;
    }
    m_busy = true;
    m_lastDrawn = now();
    settings::SettingsBase* global = m_seams.global ? m_seams.global() : nullptr;
    const std::shared_ptr<CaptureManager> manager = m_seams.captureManager;
    const std::string device = global ? global->getCaptureDevice() : std::string();
    if (!manager || !global || !manager->SelectDevice(device)) {
        m_busy = false;
        return;
    }
    const std::string config = global->getCameraConfig(device);
    if (!manager->LoadDeviceConfig(config.data(), static_cast<int>(config.size())) && m_seams.broadcastFormat) {
        // The crop is kept in the units of the frames the broadcast will get: without a stored
        // configuration the camera is opened as the broadcast opens it.
        int width = 0, height = 0;
        double fps = 0.0;
        m_seams.broadcastFormat(width, height, fps);
        manager->SetRequestedFormat(width, height, fps);
    }
    manager->SetVideoCallbackTarget(this, -2);
    manager->StartMonitoring();
    log("CroppingBoxCommander::onStartBroadcastCmd - Start monitoring");
    if (!manager->IsRunning())
        log("CroppingBoxCommander::onStartBroadcastCmd - camera is locked");

    auto* box = new CroppingWinBox(nullptr);
    keepAboveOwner(box, beside);
    {
        Lock lock(m_lock);
        m_window = box;
    }
    attachWindow(HubWindow::CroppingBox, box);
    installHandlers();
    createDesktopHandler()->fitWidget(box, beside);
    box->setAspect(numerator, denominator);
    box->setCropValues(global->getCroppingTop(), global->getCroppingRight(), global->getCroppingLeft(),
                       global->getCroppingBottom());
    box->refreshValues(true);
    {
        Lock lock(m_lock);
        m_monitoring = true;
    }
    box->raise();
    if (m_seams.onShown)
        QTimer::singleShot(0, box, [this, box] { m_seams.onShown(*box); });
    box->exec();

    {
        Lock lock(m_lock);
        m_monitoring = false;
    }
    manager->StopMonitoring();
    manager->SetVideoCallbackTarget(nullptr, -1);
    log("CroppingBoxCommander:: Stop monitoring");
    m_repeat.reset();
    deleteHandlers();
    {
        // A frame being handed over on the device thread holds this lock; once it is released
        // no frame reaches the window any more.
        Lock lock(m_lock);
        m_window = nullptr;
    }
    detachWindow(box);
    delete box;
    m_busy = false;
}

void CroppingBoxCommander::installHandlers()
{
    CroppingWinBox* box = m_window;
    auto make = [this](int code) {
        m_handlers.push_back(std::make_unique<CroppingBoxBtnHandler>(this, code));
        return m_handlers.back().get();
    };
    box->closeButton()->setClickedHandler(make(CropClose));
    box->saveButton()->setClickedHandler(make(CropSave));
    box->cancelButton()->setClickedHandler(make(CropCancel));
    CroppingBoxBtnHandler* released = make(CropRepeatStop);
    for (int edge = CropTop; edge <= CropBottom; ++edge) {
        for (bool up : {true, false}) {
            const int stepCode = CropTopUp + edge * 2 + (up ? 0 : 1);
            Button* arrow = box->arrow(edge, up);
            arrow->setClickedHandler(make(stepCode));
            arrow->setPressedHandler(make(stepCode + 8));
            arrow->setReleasedHandler(released);
        }
        CroppingBoxBtnHandler* typed = make(CropTypedTop + edge);
        box->edit(edge)->setTextChangedHandler(typed);
        box->edit(edge)->setFocusOutHandler(typed);
    }
}

void CroppingBoxCommander::deleteHandlers()
{
    if (CroppingWinBox* box = m_window) {
        for (Button* b : {box->closeButton(), box->saveButton(), box->cancelButton()})
            b->setClickedHandler(nullptr);
        for (int edge = CropTop; edge <= CropBottom; ++edge) {
            for (bool up : {true, false}) {
                box->arrow(edge, up)->setClickedHandler(nullptr);
                box->arrow(edge, up)->setPressedHandler(nullptr);
                box->arrow(edge, up)->setReleasedHandler(nullptr);
            }
            box->edit(edge)->setTextChangedHandler(nullptr);
            box->edit(edge)->setFocusOutHandler(nullptr);
        }
    }
    m_handlers.clear();
}

void CroppingBoxCommander::runAction(int code)
{
    if (code == CropClose)
        closeWindow();
    else if (code == CropSave)
        saveAndClose();
    else if (code == CropCancel)
        cancelWindow();
    else if (code >= CropRepeatFirst && code <= CropRepeatLast)
        startRepeat(code - 8);
    else if (code == CropRepeatStop)
        stopRepeat();
    else if (code >= CropTypedTop && code <= CropTypedBottom) {
        if (m_window)
            m_window->applyEditValue(code);
    } else
        step(code);
}

void CroppingBoxCommander::step(int stepCode)
{
    if (m_window)
        m_window->stepEdge(stepCode);
}

void CroppingBoxCommander::startRepeat(int stepCode)
{
    m_repeat.reset();
    m_repeat = std::make_unique<CropBtnTimer>(this, stepCode);
}

void CroppingBoxCommander::stopRepeat()
{
    m_repeat.reset();
}

void CroppingBoxCommander::endWindow(int result, bool save)
{
    Lock lock(m_lock);
    if (!m_window)
        return;
    if (save) {
        if (settings::SettingsBase* global = m_seams.global ? m_seams.global() : nullptr) {
            int top = 0, right = 0, left = 0, bottom = 0;
            QRect rect;
            m_window->getCropValues(top, right, left, bottom, rect);
            global->setCroppingTop(top);
            global->setCroppingRight(right);
            global->setCroppingLeft(left);
            global->setCroppingBottom(bottom);
        }
    }
    m_monitoring = false;
    QCoreApplication::processEvents();
    if (m_window)
        m_window->done(result);
}

void CroppingBoxCommander::closeWindow()
{
    endWindow(DialogClosed, false);
}

void CroppingBoxCommander::cancelWindow()
{
    endWindow(DialogCancelled, false);
}

void CroppingBoxCommander::saveAndClose()
{
    endWindow(DialogAccepted, true);
}

void CroppingBoxCommander::AddPacket(Packet* packet)
{
    if (!packet)
        return;
    std::unique_ptr<Packet> received(packet);
    auto* frame = dynamic_cast<VideoFrame*>(packet);
    Lock lock(m_lock);
    if (!frame || !m_monitoring || !m_window)
        return;
    const double t = now();
    if (!(t - m_lastDrawn > kFrameIntervalMs))
        return;
    // The broadcast crops a stereoscopic picture after it became an anaglyph, half as wide or
    // half as high as the device's frame: the crop is kept in the units of that picture.
    const bool sideBySide = frame->layout3D == 1 || frame->layout3D == 3;
    const bool stacked = frame->layout3D == 2 || frame->layout3D == 4;
    const int deviceWidth = sideBySide ? frame->width / 2 : frame->width;
    const int deviceHeight = stacked ? frame->height / 2 : frame->height;
    std::unique_ptr<VideoFrame> converted;
    VideoFrame* shown = frame;
    if (frame->pixelFormat != PixelRGB24 && frame->pixelFormat != PixelRGB32) {
        const QRect rect = m_window->model().pictureRect();
        converted.reset(ColorspaceConverterCommander::convertVideoFrameToRgb32(*frame, rect.width(), rect.height()));
        if (!converted) {
            log("Wrong format cropping video frames!!!");
            return;
        }
        shown = converted.get();
    }
    if ((sideBySide || stacked) && !makeAnaglyphInPlace(*shown)) {
        log("Wrong format cropping video frames!!!");
        return;
    }
    // The crop stays in device-frame pixels whatever size the converted picture has.
    m_window->fitImageRect(deviceWidth, deviceHeight);
    m_lastDrawn = t;
    QImage::Format format;
    switch (shown->bitsPerPixel()) {
    case 24:
        format = QImage::Format_RGB888;
        break;
    case 32:
        format = QImage::Format_ARGB32;
        break;
    default:
        log("Wrong format cropping video frames!!!");
        return;
    }
    if (!shown->data || shown->width <= 0 || shown->height <= 0 ||
        shown->length < std::int64_t(shown->stride) * shown->height)
        return;
    const QImage picture(shown->data, shown->width, shown->height, shown->stride, format);
    m_window->setFrame(picture, shown->bottomUp != 0, deviceWidth, deviceHeight);
    QMetaObject::invokeMethod(m_window, [box = m_window] { box->update(); }, Qt::QueuedConnection);
}
