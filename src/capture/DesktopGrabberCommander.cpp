#include "capture/DesktopGrabberCommander.h"

#include "capture/CaptureEnvironment.h"
#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "core/PixelFormat.h"
#include "core/VideoFrame.h"
#include "core/text/TextHelpers.h"
#include "capture/screencast/ScreenCastError.h"
#include "os/SystemHelpers.h"
#include "os/Time.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
constexpr int kOutPin = 2;
constexpr int kDesktopSourceId = 31;
constexpr char kProductTitle[] = "Zelmora Strevix";

// What the user is told when the screen cast cannot open or ends (translated where it is shown).
const char* screenCastText(ScreenCastFailure failure)
{
    switch (failure) {
    case ScreenCastFailure::NoSessionBus:
        return QT_TRANSLATE_NOOP("GlobalCommander", "Wayland desktop capture needs the D-Bus session bus, and none can be reached.");
    case ScreenCastFailure::NoPortal:
        return QT_TRANSLATE_NOOP("GlobalCommander", "Wayland desktop capture needs the desktop portal (xdg-desktop-portal), and it is not running.");
    case ScreenCastFailure::NoScreenCast:
        return QT_TRANSLATE_NOOP("GlobalCommander", "The desktop portal offers no screen cast.||Install the portal backend of your desktop.");
    case ScreenCastFailure::Refused:
        return QT_TRANSLATE_NOOP("GlobalCommander", "The desktop portal refused the screen cast.");
    case ScreenCastFailure::Cancelled:
        return QT_TRANSLATE_NOOP("GlobalCommander", "No screen was picked in the desktop's screen-sharing dialog.");
    case ScreenCastFailure::NoPipeWire:
        return QT_TRANSLATE_NOOP("GlobalCommander", "Wayland desktop capture needs PipeWire, and its stream cannot be reached.");
    case ScreenCastFailure::NoPicture:
        return QT_TRANSLATE_NOOP("GlobalCommander", "The screen cast delivered no picture.");
    }
    return QT_TRANSLATE_NOOP("GlobalCommander", "The desktop portal refused the screen cast.");
}
} // namespace

struct DesktopGrabberCommander::Handled : CommandList<CaptureAreaCmd, Traced<StartSourceCmd, StopSourceCmd>> {};

DesktopGrabberCommander::DesktopGrabberCommander(CommandTarget* parent, Seams parts)
    : CommandTarget(parent, "DesktopGrabberCommander", false), m_parts(std::move(parts))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    if (!m_parts.settings)
        m_parts.settings = [] { return DesktopGrabberSettings(); };
}

DesktopGrabberCommander::~DesktopGrabberCommander()
{
    closeGrabber();
    if (m_stats)
        std::fclose(m_stats);
}

double DesktopGrabberCommander::now() const { return m_parts.now ? m_parts.now() : elapsedMs(); }

void DesktopGrabberCommander::initialize()
{
    ShowInitializingProgressCmd progress;
    progress.text = QString::fromUtf8("Initialize Desktop Grabber");
    if (m_parts.commandRoot)
        m_parts.commandRoot->execCommand(&progress);
    m_timeOut = m_parts.settings().sourceTimeOut;
    CommandTarget::initialize();
}

void DesktopGrabberCommander::on(const CaptureAreaCmd& c)
{
    std::lock_guard<std::mutex> lock(m_areaLock);
    m_left = c.left;
    m_top = c.top;
    m_width = c.width;
    m_height = c.height;
}

void DesktopGrabberCommander::on(const StartSourceCmd&)
{
    m_lastFrameTime = now();
}

void DesktopGrabberCommander::on(const StopSourceCmd&)
{
}

void DesktopGrabberCommander::ReceivePacket(Packet* packet, int)
{
    if (!m_started)
        captureLog("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)", name().c_str());
    delete packet;
}

std::vector<std::uint8_t> DesktopGrabberCommander::makeHighlight(int size)
{
    size = std::max(1, size);
    std::vector<std::uint8_t> px(std::size_t(size) * size * 4, 0);
    const double r = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
            std::uint8_t* p = &px[(std::size_t(y) * size + x) * 4];
            p[0] = 0;   // blue
            p[1] = 220; // green
            p[2] = 255; // red: a yellow disc
            p[3] = d >= 1.0 || size == 1 ? (size == 1 ? 128 : 0) : std::uint8_t(128 * (1.0 - d * d));
        }
    return px;
}

void DesktopGrabberCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("DesktopGrabberCommander::OnStartCommandPacket");
    auto* progress = new ShowStartingProgressCmd();
    progress->text = QString::fromUtf8("Starting Desktop Grabbing");
    CommandTarget::post(progress);
    closeGrabber(); // it borrows the highlight made anew here
    const DesktopGrabberSettings s = m_parts.settings();
    m_sourceLog = s.sourceLog;
    m_highlight.clear();
    m_highlightSize = 0;
    if (s.highlightCursor) {
        m_highlightSize = std::max(1, s.highlightSize);
        m_highlight = makeHighlight(m_highlightSize);
    }
    openGrabber(s);
    if (m_stats) {
        std::fclose(m_stats);
        m_stats = nullptr;
    }
    if (s.performanceLog) {
        m_stats = std::fopen((s.statisticsFolder + "PerfomanceDesktop.csv").c_str(), "w");
        if (m_stats)
            std::fputs("Frame;Size;TimeSt;GetTime\n", m_stats);
    }
    m_frameCounter = 0;
    m_timeOutReported = false;
    m_stillSince = -1.0;
    m_stillLogged = m_stillTold = false;
    m_started = true;
    CommandTarget::OnStartCommandPacket(packet);
}

void DesktopGrabberCommander::OnStopCommandPacket()
{
    log("DesktopGrabberCommander::OnStopCommandPacket() enter");
    auto* progress = new ShowStoppingProgressCmd();
    progress->text = QString::fromUtf8("Stopping Desktop Grabbing");
    CommandTarget::post(progress);
    m_started = false;
    m_watch.stop();
    closeGrabber();
    if (m_stats) {
        std::fclose(m_stats);
        m_stats = nullptr;
    }
    log("DesktopGrabberCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

void DesktopGrabberCommander::ReceiveCommandPacket(CommandPacket* packet, int)
{
    if (packet->kind != CommandPacket::Tick) {
        CommandTarget::ReceiveCommandPacket(packet, kOutPin);
        return;
    }
    if (dropUnlessStarted(packet, name().c_str()))
        return;
    const double t0 = now();
    m_watch.asked(t0);
    if (!m_grabber)
        collectOpening();
    bool waiting = false;
    if (m_grabber) {
        try {
            waiting = !m_grabber->hasPicture();
        } catch (const ScreenCastError& e) {
            failed(e); // the stream ended before its first picture
            m_grabber.reset();
        }
    }
    reportFailure();
    if (m_opening.valid() || (!m_grabber && m_failureReported)) {
        // While the portal waits for the user's pick, and once a failure is told, an empty tick
        // is neither logged nor counted towards the time-out.
        m_lastFrameTime = t0;
        delete packet;
        return;
    }
    if (waiting) {
        // A stream's first picture comes when the desktop next draws: until then a tick is empty
        // without a log line, and counts towards the time-out.
        reportTimeOut(t0);
        delete packet;
        return;
    }
    VideoFrame* frame = grabFrame();
    if (m_stats && frame)
        std::fprintf(m_stats, "%d;%d;%.3f;%.3f\n", frame->tag, frame->length, frame->timeStamp, now() - t0);
    if (frame && frame->length != 0) {
        m_lastFrameTime = t0;
        m_timeOutReported = false;
        noteDelivery(t0);
        sendPacket(frame, kOutPin);
    } else {
        log("DesktopGrabberCommander: Empty Desktop Frame");
        delete frame;
        reportTimeOut(t0);
    }
    delete packet;
}

void DesktopGrabberCommander::noteDelivery(double now)
{
    if (m_grabber && m_grabber->delivering()) {
        m_watch.delivered(now);
        if (m_stillLogged)
            captureLog("DesktopGrabber: the screen cast's stream gives new pictures again");
        m_stillSince = -1.0;
        m_stillLogged = false;
        return;
    }
    if (m_stillSince < 0.0)
        m_stillSince = now;
    if (m_stillLogged || now - m_stillSince < kStillNoticeMs)
        return;
    m_stillLogged = true;
    captureLog("DesktopGrabber: the screen cast's stream gives no new pictures: its last one stays on air");
    if (m_stillTold)
        return;
    m_stillTold = true;
    // The show goes on (the screen cast may come back); the user learns why the picture stands.
    CommandTarget::post(new MessageBoxCmd(
        QString::fromUtf8(kProductTitle),
        studioText(QT_TRANSLATE_NOOP("GlobalCommander", "The screen cast of the desktop stopped: the desktop portal or "
                                                        "PipeWire ended its stream.||The show goes on with the last "
                                                        "picture of the desktop until you stop it.")),
        MessageBoxKind::Ok));
}

VideoFrame* DesktopGrabberCommander::grabFrame()
{
    std::unique_lock<std::mutex> capture;
    if (m_parts.captureLock)
        capture = std::unique_lock<std::mutex>(*m_parts.captureLock);
    int left, top, width, height;
    {
        std::lock_guard<std::mutex> lock(m_areaLock);
        left = m_left, top = m_top, width = m_width, height = m_height;
    }
    if (!m_grabber)
        return nullptr;
    // The rectangle is clamped to the screen, so the frame size is bounded by the screen.
    int screenW = 0, screenH = 0;
    m_grabber->screenSize(screenW, screenH);
    const int x0 = std::clamp(left, 0, screenW), y0 = std::clamp(top, 0, screenH);
    const int x1 = int(std::clamp<std::int64_t>(std::int64_t(left) + std::max(0, width), 0, screenW));
    const int y1 = int(std::clamp<std::int64_t>(std::int64_t(top) + std::max(0, height), 0, screenH));
    width = x1 - x0;
    height = y1 - y0;
    if (width <= 0 || height <= 0)
        return nullptr;
    const std::int64_t size = std::int64_t(width) * height * 4 + 256;
    auto* frame = new (std::nothrow) VideoFrame(int(size), m_frameCounter++, capture_env::allocator());
    if (!frame || !frame->data || frame->length != int(size)) {
        log("DesktopGrabber:: *** NO Memory!!");
        delete frame;
        return nullptr;
    }
    try {
        m_grabber->grab(frame->data, x0, y0, width, height);
    } catch (const ScreenCastError& e) {
        // The screen cast ended (the user stopped sharing, the compositor went): told once.
        failed(e);
        m_grabber.reset();
        delete frame;
        return nullptr;
    } catch (const std::exception& e) {
        captureLog("DesktopGrabber: %s", e.what());
        delete frame;
        return nullptr;
    }
    frame->timeStamp = now();
    frame->pixelFormat = PixelRGB32;
    frame->bottomUp = 0;
    frame->stride = width * 4;
    frame->width = width;
    frame->height = height;
    frame->setAspectRatio(double(width) / height);
    frame->sourceKind = VideoFrame::SourceDesktop;
    frame->sourceId = kDesktopSourceId;
    if (m_sourceLog)
        captureLog("SOURCE:[d];%d;%d;%d;%d;%d;%d", 0, 0, 0, 0, 0, int(frame->timeStamp));
    return frame;
}

void DesktopGrabberCommander::openGrabber(const DesktopGrabberSettings& s)
{
    closeGrabber();
    m_failure.clear();
    m_failureReported = false;
    m_openSettings = s;
    // The screen cast may wait for the user: it opens when the desktop is first asked for.
    m_openAtFirstTick = s.display.empty() && os::isWaylandSession();
    if (m_openAtFirstTick) {
        captureLog("DesktopGrabber: Wayland session, the desktop is taken from the portal's screen cast");
        return;
    }
    try {
        DesktopSource source;
        source.display = s.display;
        m_grabber = createDesktopGrabber(s.recordCursor, m_highlight.empty() ? nullptr : m_highlight.data(),
                                         m_highlightSize, m_highlightSize, source);
    } catch (const std::exception& e) {
        failed(e);
    }
}

void DesktopGrabberCommander::collectOpening()
{
    if (m_openAtFirstTick) {
        m_openAtFirstTick = false;
        m_cancelOpening = false;
        DesktopSource source;
        source.restoreToken = m_openSettings.screenCastToken;
        source.cancel = &m_cancelOpening;
        const bool cursor = m_openSettings.recordCursor;
        const std::uint8_t* highlight = m_highlight.empty() ? nullptr : m_highlight.data();
        const int size = m_highlightSize;
        m_opening = std::async(std::launch::async, [=] {
            Opened opened;
            opened.grabber = createDesktopGrabber(cursor, highlight, size, size, source, &opened.token);
            return opened;
        });
    }
    if (!m_opening.valid())
        return;
    if (m_opening.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    try {
        Opened opened = m_opening.get();
        m_grabber = std::move(opened.grabber);
        int width = 0, height = 0;
        m_grabber->screenSize(width, height);
        captureLog("DesktopGrabber: the screen cast is open, %d x %d", width, height);
        if (opened.token != m_openSettings.screenCastToken && m_parts.storeScreenCastToken) {
            m_parts.storeScreenCastToken(opened.token);
            m_openSettings.screenCastToken = opened.token;
        }
    } catch (const std::exception& e) {
        failed(e);
    }
}

void DesktopGrabberCommander::failed(const std::exception& e)
{
    captureLog("DesktopGrabber: %s", e.what());
    if (auto* cast = dynamic_cast<const ScreenCastError*>(&e))
        m_failure = screenCastText(cast->failure());
    else
        m_failure = QT_TRANSLATE_NOOP("GlobalCommander", "The desktop cannot be captured: the X display cannot be opened.");
}

void DesktopGrabberCommander::reportTimeOut(double now)
{
    // The time-out is reported once per outage, not again at every empty tick.
    if (now - m_lastFrameTime > m_timeOut && !m_timeOutReported) {
        log("DesktopGrabberCommander: Send error command (Time Out) ...");
        CommandTarget::post(new BroadcastErrorNotifyCmd(BroadcastError::DesktopRecording));
        m_timeOutReported = true;
    }
}

void DesktopGrabberCommander::reportFailure()
{
    if (m_failure.empty() || m_failureReported)
        return;
    m_failureReported = true;
    log("DesktopGrabberCommander: Send error command (no grabber) ...");
    auto* error = new BroadcastErrorNotifyCmd(BroadcastError::DesktopRecording);
    error->detail = studioText(m_failure.c_str());
    CommandTarget::post(error);
}

void DesktopGrabberCommander::closeGrabber()
{
    m_openAtFirstTick = false;
    if (m_opening.valid()) {
        m_cancelOpening = true;
        try {
            m_opening.get();
        } catch (const std::exception& e) {
            captureLog("DesktopGrabber: the screen cast was not opened (%s)", e.what());
        }
    }
    m_grabber.reset();
}
