// The control bar on a real X server: docked at the bottom of the screen, its small preview
// showing the frames handed to it, and a global hot key switching the source while another X
// client has the keyboard focus.
#include "tests/core/support/ScreenshotCheck.h"
#include "BarRoot.h"
#include "ReadOutCheck.h"

#include "capture/DesktopGrabberCommander.h"
#include "core/CommandPacket.h"
#include "core/CommandTarget.h"
#include "core/VideoFrame.h"
#include "tests/core/support/CollectingSink.h"
#include "core/Commands.h"
#include "core/settings/Sections.h"
#include "dialogs/controlbar/BroadcastDialogCommander.h"
#include "dialogs/controlbar/BroadcastWindow.h"
#include "dialogs/controlbar/CaptureAreaFrame.h"
#include "dialogs/preview/PreviewWindow.h"
#include "ui/hotkeys/HotKeyControllerWin.h"
#include "ui/hotkeys/HotKeyLibrary.h"
#include "ui/kit/Button.h"
#include "ui/kit/Label.h"
#include "ui/shell/UICommander.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QToolTip>

#include <gtest/gtest.h>

// Xlib last: its macros clash with the studio's names.
#include "tests/ui/hotkeys/XvfbKeyboardSupport.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

XvfbServer* g_server = nullptr;

using xvfb_keys::pumpUntil;
using xvfb_keys::settle;

// Four vertical colour bars: red, green, blue, white.
std::vector<std::uint32_t> colourBars(int w, int h)
{
    const std::uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    std::vector<std::uint32_t> pixels(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[std::size_t(y) * w + x] = colours[x * 4 / w];
    return pixels;
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 && std::abs(qBlue(a) - qBlue(b)) < 24;
}

// The fourteen handles of a frame, in kind order.
std::vector<std::unique_ptr<CornerWindow>> makeHandles(CaptureAreaFrame& frame)
{
    std::vector<std::unique_ptr<CornerWindow>> handles;
    for (int kind = 0; kind < CaptureAreaFrame::kHandleKinds; ++kind)
        handles.push_back(std::make_unique<CornerWindow>(kind, &frame, nullptr));
    return handles;
}

// Light pixels (the size label's digits and the mover's rim) and pixels of the marks' green in
// a rectangle of the screen.
std::pair<int, int> lightAndGreenIn(const QImage& screen, const QRect& box)
{
    const QRgb green = qRgb(50, 230, 50);
    int light = 0, greenish = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb c = screen.pixel(x, y);
            if (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200)
                ++light;
            if (near(c, green))
                ++greenish;
        }
    return {light, greenish};
}

// The fake root with a hot-key controller and a main window at (100, 100).
struct BarTree {
    BarTree()
    {
        root.hotKeys = &hotKeys;
        main.setGeometry(100, 100, 300, 200);
        root.mainWindow = &main;
    }
    BarRoot root;
    HotKeyControllerWin hotKeys;
    QWidget main;
};

} // namespace

TEST(ControlBarXvfb, TheBarDocksShowsThePreviewAndAHotKeySwitchesTheSource)
{
    ASSERT_TRUE(g_server && g_server->ready());
    char folder[] = "/tmp/controlbar_xvfb_XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    auto global = std::make_shared<settings::GlobalSettings>();
    global->init(std::string(folder) + "/strevix_global.xml", "global");
    global->load();
    auto general = std::make_shared<settings::GeneralSettings>();
    general->init(std::string(folder) + "/general.xml", "general");
    general->load();
    general->setWidgetWidth(640);
    general->setWidgetHeight(480);
    global->setDisplayPrewievResult(true);
    global->setDisplayPrewievInWinResult(false);
    std::vector<settings::HotKeyEntry> rows(settings::kHotKeyRows);
    for (auto& r : rows)
        r.key = -1;
    rows[11].key = 0x7A; // SH_WEBCAM_ONLY: Ctrl+F11
    rows[11].modifiers = 0x04000000;
    rows[8].key = 0x79; // SH_DESKTOP: Ctrl+F10
    rows[8].modifiers = 0x04000000;
    global->saveHotKeys(rows);

    BarTree tree;
    BarRoot& root = tree.root;
    BroadcastDialogCommander::Seams seams;
    seams.commandRoot = &root;
    seams.global = [global] { return global; };
    seams.general = [general] { return general; };
    seams.cameraMode = [] { return true; };
    {
        BroadcastDialogCommander controller(nullptr, "ControlBarDialogCommander", seams);
        root.bar = &controller;
        controller.initialize();
        StartBroadcastCmd start;
        controller.execCommand(&start);
        BroadcastWindow* bar = controller.bar();
        bar->show();
        ASSERT_TRUE(pumpUntil([&] { return bar->isVisible() && bar->preview()->frameWidth() == 112; }));
        EXPECT_EQ(bar->geometry(), QRect(0, 1024 - 96, 1280, 96));

        // Frames arrive for the bar's preview target.
        const auto frame = colourBars(640, 480);
        PreviewCmd preview(reinterpret_cast<const unsigned char*>(frame.data()), 640, 480, 32, 2, false);
        controller.execCommand(&preview);
        settle(500);
        const ScreenshotResult shot = captureAndCompare(*g_server, "controlbar_docked", 1280, 1024, STREVIX_TEST_SOURCE_DIR "/reference");
        ASSERT_TRUE(shot.captured);
        expectLikeReference(shot);
        const QImage screen(QString::fromStdString(shot.shot));
        ASSERT_FALSE(screen.isNull());
        // The preview box (5, 7, 112, 84) in the bar at y 928: one point in each colour bar.
        const int top = 1024 - 96 + 7 + 42;
        EXPECT_TRUE(near(screen.pixel(5 + 14, top), 0xFFFF0000u)) << std::hex << screen.pixel(5 + 14, top);
        EXPECT_TRUE(near(screen.pixel(5 + 42, top), 0xFF00FF00u)) << std::hex << screen.pixel(5 + 42, top);
        EXPECT_TRUE(near(screen.pixel(5 + 70, top), 0xFF0000FFu)) << std::hex << screen.pixel(5 + 70, top);
        EXPECT_TRUE(near(screen.pixel(5 + 98, top), 0xFFFFFFFFu)) << std::hex << screen.pixel(5 + 98, top);
        // The clock and the read-outs on the screen show their digits whole.
        for (Label* label : {bar->timeLabel(), bar->extraLabel(), bar->bitrateLabel(), bar->cpuLabel()}) {
            const QRect onScreen(label->mapToGlobal(QPoint(0, 0)), label->size());
            EXPECT_TRUE(readout_check::drawnWhole(screen, onScreen, label->font(), label->text()))
                << label->text().toStdString() << " at " << onScreen.x() << "," << onScreen.y();
        }

        // Another X client takes the keyboard focus; the hot key still reaches the bar.
        xvfb_keys::FocusedClient other(g_server->name());
        ASSERT_TRUE(other.ready() && other.hasFocus());
        ASSERT_TRUE(hotKeyLibrarySettled(30000));
        ASSERT_TRUE(g_server->run({"xdotool", "key", "ctrl+F11"}));
        ASSERT_TRUE(pumpUntil([&] { return !root.modes.empty(); }));
        EXPECT_EQ(root.modes.back(), BroadcastingMode::Camera);
        EXPECT_TRUE(bar->cameraButton()->isChecked());
        ASSERT_TRUE(g_server->run({"xdotool", "key", "ctrl+F10"}));
        ASSERT_TRUE(pumpUntil([&] { return root.modes.size() == 2; }));
        EXPECT_EQ(root.modes.back(), BroadcastingMode::Screen);
        EXPECT_TRUE(bar->screenButton()->isChecked());
        settle(200);
        captureAndCompare(*g_server, "controlbar_screen_mode", 1280, 1024, STREVIX_TEST_SOURCE_DIR "/reference");
        StopBroadcastCmd stop;
        controller.execCommand(&stop);
    }
    UninstallMyHook();
    std::filesystem::remove_all(folder);
}

// With the preview in its own window the bar's left side moves 112 pixels left: the clock, the
// three read-outs at their widest, the status picture and STOP each keep a place of their own.
TEST(ControlBarXvfb, WithThePreviewAwayTheReadOutsAreDrawnWholeSideBySide)
{
    ASSERT_TRUE(g_server && g_server->ready());
    BroadcastWindow bar(nullptr);
    bar.setPreviewInBar(false);
    bar.preview()->hide();
    bar.layoutForPreview(false, 640, 480);
    bar.arrangeButtons();
    bar.statusImage()->setImage(BroadcastDialogCommander::composeStatusImage(
        QImage(":/res/transp/Icon/status_warning.png"), "INTERNET TO SLOW FOR QUALITY", 0xFFFFFF00u));
    bar.setElapsedTime(100, 59, 59);
    bar.setExtraValue(-10.25);
    bar.setBitrate(99999);
    bar.setCpuLoad(100);
    bar.show();
    ASSERT_TRUE(pumpUntil([&] { return bar.isVisible(); }));
    settle(500);
    const ScreenshotResult shot =
        captureAndCompare(*g_server, "controlbar_preview_away", 1280, 1024, STREVIX_TEST_SOURCE_DIR "/reference");
    ASSERT_TRUE(shot.captured);
    expectLikeReference(shot);
    const QImage screen(QString::fromStdString(shot.shot));
    ASSERT_FALSE(screen.isNull());
    std::vector<QRect> boxes;
    for (Label* label : {bar.timeLabel(), bar.extraLabel(), bar.bitrateLabel(), bar.cpuLabel()}) {
        const QRect onScreen(label->mapToGlobal(QPoint(0, 0)), label->size());
        EXPECT_TRUE(readout_check::drawnWhole(screen, onScreen, label->font(), label->text()))
            << label->text().toStdString() << " at " << onScreen.x() << "," << onScreen.y();
        for (const QRect& other : boxes)
            EXPECT_FALSE(other.intersects(onScreen)) << label->text().toStdString();
        boxes.push_back(onScreen);
    }
    const QRect stop(bar.stopButton()->mapToGlobal(QPoint(0, 0)), bar.stopButton()->size());
    for (const QRect& box : boxes)
        EXPECT_FALSE(box.intersects(stop));
}

// The pointer resting on a read-out shows what the number is, though the bar is not the active
// window (there is no window manager to make it one).
TEST(ControlBarXvfb, ThePointerRestingOnAReadOutShowsItsTip)
{
    ASSERT_TRUE(g_server && g_server->ready());
    BroadcastWindow bar(nullptr);
    bar.layoutForPreview(true, 640, 480);
    bar.arrangeButtons();
    bar.setExtraValue(29.97);
    bar.setBitrate(1200);
    bar.setCpuLoad(40);
    bar.show();
    ASSERT_TRUE(pumpUntil([&] { return bar.isVisible(); }));
    settle(300);
    ASSERT_FALSE(bar.isActiveWindow());
    for (Label* label : {bar.extraLabel(), bar.bitrateLabel(), bar.cpuLabel()}) {
        const QPoint at = label->mapToGlobal(label->rect().center());
        ASSERT_TRUE(g_server->run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y())}));
        EXPECT_TRUE(pumpUntil([&] { return QToolTip::isVisible() && QToolTip::text() == label->toolTip(); }))
            << label->toolTip().toStdString();
        if (label == bar.extraLabel()) {
            const ScreenshotResult shot = captureAndCompare(*g_server, "controlbar_readout_tip", 1280, 1024, "");
            EXPECT_TRUE(shot.captured);
        }
        ASSERT_TRUE(g_server->run({"xdotool", "mousemove", "5", "5"}));
        pumpUntil([] { return !QToolTip::isVisible(); });
    }
}

// The fourteen handles around an area on the real X server: green marks on the corners and
// along the edges, the movers above and left of the area with its width and height.
TEST(ControlBarXvfb, TheCaptureAreaFramesHandlesSitAroundTheArea)
{
    ASSERT_TRUE(g_server && g_server->ready());
    CaptureAreaFrame frame;
    const auto handles = makeHandles(frame);
    const QRect area(300, 200, 640, 480);
    frame.setAreaRect(area);
    frame.showHandles();
    ASSERT_TRUE(pumpUntil([&] { return frame.handlesVisible(); }));
    settle(500);
    const ScreenshotResult shot =
        captureAndCompare(*g_server, "capture_frame_handles", 1280, 1024, STREVIX_TEST_SOURCE_DIR "/reference");
    ASSERT_TRUE(shot.captured);
    const QImage screen(QString::fromStdString(shot.shot));
    ASSERT_FALSE(screen.isNull());
    const QRgb green = qRgb(50, 230, 50);
    const int r = area.right(), b = area.bottom();
    // The four corner squares, and the edge marks half a pen wide just outside the area's edges.
    for (const QPoint& p : {QPoint(area.x() - 5, area.y() - 5), QPoint(r + 5, area.y() - 5), QPoint(area.x() - 5, b + 5),
                            QPoint(r + 5, b + 5), QPoint(area.x() + 30, area.y() - 5), QPoint(r - 30, area.y() - 5),
                            QPoint(area.x() + 30, b + 5), QPoint(r - 30, b + 5), QPoint(area.x() - 5, area.y() + 30),
                            QPoint(area.x() - 5, b - 30), QPoint(r + 5, area.y() + 30), QPoint(r + 5, b - 30)})
        EXPECT_TRUE(near(screen.pixel(p), green)) << p.x() << "," << p.y() << " " << std::hex << screen.pixel(p);
    // The area itself is left alone, its edges too.
    for (const QPoint& p : {area.center(), area.topLeft(), QPoint(r, b), QPoint(area.x() + 40, area.y())})
        EXPECT_FALSE(near(screen.pixel(p), green)) << p.x() << "," << p.y();
    // The top mover sits above the top edge at its middle: green with light text over it.
    const int moverX = (area.x() + r) / 2 - 25, moverY = area.y() - 20;
    const auto [light, greenish] = lightAndGreenIn(screen, QRect(moverX, moverY, 50, 20));
    EXPECT_GT(light, 20);
    EXPECT_GT(greenish, 50);
    // The height is written along the left mover clear of both its ends (the
    // text is brighter than the mover's light border).
    const QRect left = handles[5]->geometry();
    int top = left.bottom(), bottom = left.top();
    for (int y = left.top(); y <= left.bottom(); ++y)
        for (int x = left.left(); x <= left.right(); ++x)
            if (qGray(screen.pixel(x, y)) > 240) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GT(top, left.top() + 2);
    EXPECT_LT(bottom, left.bottom() - 2);

    // Dragging the top mover with the mouse moves the whole area, and the handles follow it.
    const int grabX = moverX + 5, grabY = moverY + 3;
    ASSERT_TRUE(g_server->run({"xdotool", "mousemove", std::to_string(grabX), std::to_string(grabY), "mousedown", "1"}));
    settle(200);
    for (int step = 1; step <= 5; ++step) {
        ASSERT_TRUE(g_server->run({"xdotool", "mousemove", std::to_string(grabX + 20 * step), std::to_string(grabY + 10 * step)}));
        settle(100);
    }
    ASSERT_TRUE(g_server->run({"xdotool", "mouseup", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return frame.areaRect() == area.translated(100, 50); }))
        << frame.areaRect().x() << "," << frame.areaRect().y();
    settle(300);
    const ScreenshotResult moved =
        captureAndCompare(*g_server, "capture_frame_handles_moved", 1280, 1024, STREVIX_TEST_SOURCE_DIR "/reference");
    ASSERT_TRUE(moved.captured);
    const QImage after(QString::fromStdString(moved.shot));
    EXPECT_TRUE(near(after.pixel(area.x() + 95, area.y() + 45), green));
    EXPECT_FALSE(near(after.pixel(area.x() - 5, area.y() - 5), green));
    frame.closeHandles();
}

// openbox on the test's server for the object's life, with a home of its own.
class WindowManager {
public:
    WindowManager()
        : m_home(std::filesystem::temp_directory_path() / ("strevix-controlbar-openbox-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_home);
        m_pid = g_server->start({"openbox", "--sm-disable"}, {"HOME=" + m_home.string(), "XDG_CONFIG_HOME=" + m_home.string(),
                                                             "XDG_CACHE_HOME=" + m_home.string()});
        QElapsedTimer waited;
        waited.start();
        while (m_pid > 0 && !windowManagerRunning(*g_server) && waited.elapsed() < 20000)
            QThread::msleep(50);
    }
    ~WindowManager()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::filesystem::remove_all(m_home);
    }
    bool running() const { return m_pid > 0 && windowManagerRunning(*g_server); }

private:
    std::filesystem::path m_home;
    pid_t m_pid = -1;
};

// Runs the check with openbox managing the test's server.
void underOpenbox(const std::function<void()>& check)
{
    ASSERT_TRUE(g_server && g_server->ready());
    const WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    check();
}

// Every pixel of the screen tells its place (0xRRGGBB from x and y).
unsigned long place(int x, int y)
{
    return (unsigned long)(x & 0xff) << 16 | (unsigned long)(y & 0xff) << 8 | ((x >> 8) << 4 | (y >> 8));
}

// The desktop source grabbing the test's X server, started and stopped with the object; each
// grab() is one tick and gives the picture it delivered.
class GrabbingDesktop {
public:
    GrabbingDesktop() : m_desktop(nullptr, seams())
    {
        CommandTarget::setPoster([](Command* c) { delete c; });
        m_desktop.connect(&m_sink, 2, 0);
        m_desktop.initialize();
        auto* start = new CommandPacket();
        start->kind = CommandPacket::Start;
        m_desktop.deliverCommandPacket(start, 0);
        StartSourceCmd source;
        source.sources = VideoSource::Desktop;
        m_desktop.execCommand(&source);
    }
    ~GrabbingDesktop()
    {
        auto* stop = new CommandPacket();
        stop->kind = CommandPacket::Stop;
        m_desktop.deliverCommandPacket(stop, 0);
        UninstallMyHook();
        CommandTarget::setPoster(nullptr);
    }
    DesktopGrabberCommander& source() { return m_desktop; }
    VideoFrame* grab()
    {
        auto* tick = new CommandPacket();
        tick->kind = CommandPacket::Tick;
        m_desktop.deliverCommandPacket(tick, 0);
        const auto frames = m_sink.of<VideoFrame>();
        return frames.empty() ? nullptr : frames.back();
    }

private:
    static DesktopGrabberCommander::Seams seams()
    {
        DesktopGrabberCommander::Seams s;
        const std::string display = g_server->name();
        s.settings = [display] {
            DesktopGrabberSettings settings;
            settings.display = display;
            return settings;
        };
        return s;
    }
    CollectingSink m_sink;
    DesktopGrabberCommander m_desktop;
};

// How many of the picture's pixels (every `step`-th, `border` pixels clear of its edges) show the
// screen at that area's place, and how many were looked at.
std::pair<int, int> matchingPlaces(const VideoFrame* f, const QRect& area, int border, int step)
{
    int good = 0, all = 0;
    for (int y = border; y < f->height - border; y += step)
        for (int x = border; x < f->width - border; x += step) {
            const std::uint8_t* p = f->data + std::size_t(y) * f->stride + std::size_t(x) * 4;
            const unsigned long want = place(area.x() + x, area.y() + y);
            good += p[0] == (want & 0xff) && p[1] == ((want >> 8) & 0xff) && p[2] == ((want >> 16) & 0xff);
            ++all;
        }
    return {good, all};
}

// The capture area dragged on the screen is the area the desktop source grabs: the screen shows
// a picture whose every pixel tells its place, the top mover is dragged with the mouse, and the
// pictures the desktop source delivers before and after hold the screen at the old and the new
// area.
TEST(ControlBarXvfb, DraggingTheFrameMovesTheAreaTheDesktopSourceGrabs)
{
    ASSERT_TRUE(g_server && g_server->ready());
    ScreenPainter painter(g_server->name()); // under the handles, which are made after it
    painter.paint(place);
    GrabbingDesktop desktop;
    ASSERT_TRUE(desktop.source().hasGrabber());

    BarRoot root;
    HotKeyControllerWin hotKeys;
    root.hotKeys = &hotKeys;
    root.desktop = &desktop.source();
    BroadcastDialogCommander::Seams seams;
    seams.commandRoot = &root;
    seams.cameraMode = [] { return false; };
    BroadcastDialogCommander controller(nullptr, "ControlBarDialogCommander", seams);
    controller.initialize();
    CaptureAreaFrame& frame = controller.frame();
    const QRect area(100, 100, 320, 240);
    frame.setAreaRect(area);
    frame.showHandles();
    ASSERT_TRUE(pumpUntil([&] { return frame.handlesVisible(); }));
    settle(300);
    const VideoFrame* before = desktop.grab();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(QSize(before->width, before->height), area.size());
    const auto [goodBefore, allBefore] = matchingPlaces(before, area, 0, 7);
    EXPECT_EQ(goodBefore, allBefore);

    // The top mover sits above the area's middle: drag it 300 right and 200 down.
    const int grabX = (area.x() + area.right()) / 2 - 20, grabY = area.y() - 6;
    ASSERT_TRUE(g_server->run({"xdotool", "mousemove", std::to_string(grabX), std::to_string(grabY), "mousedown", "1"}));
    settle(200);
    for (int step = 1; step <= 10; ++step) {
        ASSERT_TRUE(g_server->run({"xdotool", "mousemove", std::to_string(grabX + 30 * step), std::to_string(grabY + 20 * step)}));
        settle(60);
    }
    ASSERT_TRUE(g_server->run({"xdotool", "mouseup", "1"}));
    const QRect moved = area.translated(300, 200);
    ASSERT_TRUE(pumpUntil([&] { return frame.areaRect() == moved; }))
        << frame.areaRect().x() << "," << frame.areaRect().y();
    settle(200);
    painter.paint(place); // what the moving handles uncovered
    settle(200);
    captureAndCompare(*g_server, "capture_frame_dragged_over_desktop", 1280, 1024, STREVIX_TEST_SOURCE_DIR "/reference");
    const VideoFrame* after = desktop.grab();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(QSize(after->width, after->height), moved.size());
    QImage(after->data, after->width, after->height, after->stride, QImage::Format_RGB32)
        .save(STREVIX_BINARY_DIR "/screenshots/capture_frame_grabbed_after_drag.png");
    const auto [goodAfter, allAfter] = matchingPlaces(after, moved, 0, 7);
    EXPECT_EQ(goodAfter, allAfter) << "the grabbed picture is not the screen at the new area";
    EXPECT_EQ(matchingPlaces(after, area, 0, 7).first, 0) << "the grabbed picture still shows the old area";
    frame.closeHandles();
}

// The frame marks the area for the broadcaster only: with its handles shown around areas of
// several sizes and places, the whole screen among them, every pixel the desktop source grabs is
// the screen under the frame, none a mark or a size label. The shots are named after `shots`.
void expectNoPixelOfTheFrameGrabbed(const std::string& shots)
{
    ASSERT_TRUE(g_server && g_server->ready());
    ScreenPainter painter(g_server->name());
    painter.paint(place);
    GrabbingDesktop desktop;
    ASSERT_TRUE(desktop.source().hasGrabber());
    CaptureAreaFrame frame;
    const auto handles = makeHandles(frame);
    const QRect areas[] = {
        QRect(300, 200, 640, 480),  // well inside the screen
        QRect(0, 0, 1280, 1024),    // the whole screen
        QRect(0, 0, 400, 300),      // in the top-left corner
        QRect(5, 3, 320, 240),      // a few pixels from the corner
        QRect(880, 724, 400, 300),  // in the bottom-right corner
        QRect(0, 300, 1280, 200),   // a band across the whole width
    };
    for (const QRect& area : areas) {
        const std::string name = std::to_string(area.x()) + "_" + std::to_string(area.y()) + "_" +
                                 std::to_string(area.width()) + "x" + std::to_string(area.height());
        SCOPED_TRACE(name);
        frame.setAreaRect(area);
        CaptureAreaCmd grabbed;
        grabbed.left = area.x();
        grabbed.top = area.y();
        grabbed.width = area.width();
        grabbed.height = area.height();
        desktop.source().execCommand(&grabbed);
        frame.showHandles();
        ASSERT_TRUE(pumpUntil([&] { return frame.handlesVisible(); }));
        settle(300);
        painter.paint(place); // what the handles of the area before uncovered
        settle(200);
        // Where the X server has them (a window manager may have moved them): clear of the area.
        for (const auto& handle : handles)
            EXPECT_FALSE(handle->geometry().intersects(area)) << "handle " << handle->kind() << " lies on the area";
        captureAndCompare(*g_server, shots + "_over_" + name, 1280, 1024, "");
        const VideoFrame* picture = desktop.grab();
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(QSize(picture->width, picture->height), area.size());
        QImage(picture->data, picture->width, picture->height, picture->stride, QImage::Format_RGB32)
            .save(QString::fromStdString(STREVIX_BINARY_DIR "/screenshots/" + shots + "_grabbed_" + name + ".png"));
        const auto [good, all] = matchingPlaces(picture, area, 0, 1);
        EXPECT_EQ(good, all) << "pixels of the frame went out with the picture";
        frame.hideHandles();
    }
    frame.closeHandles();
}

TEST(ControlBarXvfb, TheGrabbedPictureHoldsNoPixelOfTheFrame)
{
    expectNoPixelOfTheFrameGrabbed("capture_frame");
}

// The same under a window manager (openbox), which keeps the windows it manages on the screen:
// the handles of an area at the screen's edge stay beyond the edge.
TEST(ControlBarXvfb, UnderAWindowManagerTheGrabbedPictureHoldsNoPixelOfTheFrame)
{
    underOpenbox([] { expectNoPixelOfTheFrameGrabbed("capture_frame_openbox"); });
}

// A camera show: the hub shows the bar and the frame, the tree tells the source. The frame's
// green marks are on the screen only while the desktop is in the source, and the bar's source
// buttons switch them as the tree's mode does. The shots are named after `shots`.
void expectTheFrameOnlyWhileTheDesktopIsInTheSource(const std::string& shots)
{
    ASSERT_TRUE(g_server && g_server->ready());
    BarTree tree;
    BarRoot& root = tree.root;
    BroadcastDialogCommander* controller = nullptr;
    UICommander::Seams ui;
    ui.broadcastDialog = [&](CommandTarget* hub, const char* name) {
        BroadcastDialogCommander::Seams seams;
        seams.commandRoot = &root;
        seams.cameraMode = [] { return true; };
        return controller = new BroadcastDialogCommander(hub, name, seams);
    };
    UICommander hub(nullptr, "UICommander", ui);
    ASSERT_NE(controller, nullptr);
    root.bar = controller;
    controller->initialize();
    StartBroadcastCmd start;
    hub.execCommand(&start);
    controller->frame().setAreaRect(QRect(300, 200, 640, 480));
    const auto tell = [&](BroadcastingMode mode) {
        BroadcastingModeCmd told(mode);
        hub.execCommand(&told);
    };
    // Green pixels of the marks on the screen above the bar.
    const auto greenOnScreen = [&](const std::string& name) {
        settle(400);
        const ScreenshotResult shot = captureAndCompare(*g_server, shots + "_" + name, 1280, 1024, "");
        const QImage screen(QString::fromStdString(shot.shot));
        return screen.isNull() ? -1 : lightAndGreenIn(screen, QRect(0, 0, 1280, 1024 - 96)).second;
    };
    tell(BroadcastingMode::Camera);
    ShowWindowsCmd show(HubWindow::ControlBar | HubWindow::CaptureFrame);
    hub.execCommand(&show);
    ASSERT_TRUE(pumpUntil([&] { return controller->bar()->isVisible(); }));
    EXPECT_EQ(greenOnScreen("camera"), 0);
    controller->bar()->screenButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return controller->frame().handlesVisible(); }));
    EXPECT_GT(greenOnScreen("screen"), 1000);
    controller->bar()->cameraButton()->click();
    EXPECT_EQ(greenOnScreen("camera_again"), 0);
    tell(BroadcastingMode::Mix2d);
    EXPECT_GT(greenOnScreen("mix2d"), 1000);
    StopBroadcastCmd stop;
    hub.execCommand(&stop);
    ShowWindowsCmd none(HubWindows{});
    hub.execCommand(&none);
    EXPECT_EQ(greenOnScreen("stopped"), 0);
    root.bar = nullptr;
    UninstallMyHook();
}

TEST(ControlBarXvfb, ACameraShowLeavesTheFrameAwayUntilTheDesktopIsInTheSource)
{
    expectTheFrameOnlyWhileTheDesktopIsInTheSource("capture_frame_source");
}

TEST(ControlBarXvfb, UnderAWindowManagerACameraShowLeavesTheFrameAway)
{
    underOpenbox([] { expectTheFrameOnlyWhileTheDesktopIsInTheSource("capture_frame_source_openbox"); });
}

int main(int argc, char** argv)
{
    return xvfb_keys::runOnXvfb(argc, argv, "1280x1024x24", g_server);
}
