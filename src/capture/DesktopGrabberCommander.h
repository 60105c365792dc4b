#pragma once
// The desktop source: on every tick of the frame grabber it grabs the capture rectangle of the
// desktop into one 32-bit frame and sends it on out pin 2. On a Wayland session the grabber is
// the portal's screen cast, opened on a thread of its own at the first tick (the show's first
// screen-mode frame), so that the portal's dialog never holds up a show that does not need it.
// A grabber that cannot open is told to the user at once, naming what is missing.
#include "capture/DesktopGrabberBase.h"
#include "core/CommandTarget.h"
#include "core/PictureSourceWatch.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CaptureAreaCmd;
class StartSourceCmd;
class StopSourceCmd;

class VideoFrame;

struct DesktopGrabberSettings {
    int sourceTimeOut = 30000;  // source_time_out
    bool sourceLog = false;     // source_log
    bool highlightCursor = false; // g_highlightcursor
    int highlightSize = 0;      // g_highlightsize
    bool recordCursor = false;  // g_recordcursor
    bool performanceLog = false; // performance_log
    std::string statisticsFolder; // user data folder, ends with "/"
    std::string display;        // X display; empty: DISPLAY, or the screen cast on Wayland
    std::string screenCastToken; // g_screencast_restore_token: the user's pick in the portal
};

class DesktopGrabberCommander : public CommandTarget {
public:
    // A stream that gives no new pictures for this long has stopped: it is logged, and the user
    // is told once a show (a short pause, as when the stream changes its format, is not).
    static constexpr double kStillNoticeMs = 2000.0;

    // The seams the stage is built with: the grabber and clock it uses, replaced in tests.
    struct Seams {
        std::function<DesktopGrabberSettings()> settings;
        std::mutex* captureLock = nullptr; // the root's capture lock, shared with the capture-area window
        std::function<double()> now;       // program time in ms
        CommandTarget* commandRoot = nullptr;
        // Keeps the screen cast's new restore token (called on the source's thread).
        std::function<void(const std::string&)> storeScreenCastToken;
    };
    DesktopGrabberCommander(CommandTarget* parent, Seams parts);
    ~DesktopGrabberCommander() override;

    void initialize() override;

    struct Handled;
    void on(const CaptureAreaCmd& c);
    void on(const StartSourceCmd&);
    void on(const StopSourceCmd&);

    void ReceivePacket(Packet* packet, int inPin) override;
    void ReceiveCommandPacket(CommandPacket* packet, int inPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    // The highlight disc of `size` pixels (ARGB rows, B, G, R, A in memory).
    static std::vector<std::uint8_t> makeHighlight(int size);
    bool hasGrabber() const { return m_grabber != nullptr; }
    // Whether the desktop gives new pictures (at the stage's own clock).
    const PictureSourceWatch& pictureWatch() const { return m_watch; }

private:
    struct Opened {
        std::unique_ptr<DesktopGrabberBase> grabber;
        std::string token;
    };
    VideoFrame* grabFrame();
    void openGrabber(const DesktopGrabberSettings& s);
    void collectOpening();
    void failed(const std::exception& e);
    void reportFailure();
    void reportTimeOut(double now);
    void closeGrabber();
    void noteDelivery(double now);
    double now() const;
    Seams m_parts;
    bool m_started = false;
    std::mutex m_areaLock;
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    std::unique_ptr<DesktopGrabberBase> m_grabber;
    DesktopGrabberSettings m_openSettings;
    bool m_openAtFirstTick = false;
    std::future<Opened> m_opening;
    std::atomic<bool> m_cancelOpening{false};
    std::string m_failure;        // the user's text of why there is no grabber; empty: none
    bool m_failureReported = false;
    bool m_sourceLog = false;
    std::vector<std::uint8_t> m_highlight;
    int m_highlightSize = 0;
    int m_frameCounter = 0;
    double m_lastFrameTime = 0;
    std::FILE* m_stats = nullptr;
    int m_timeOut = 30000;
    bool m_timeOutReported = false;
    PictureSourceWatch m_watch;
    double m_stillSince = -1.0; // since when the grabber gives no new pictures (-1: it does)
    bool m_stillLogged = false;  // this outage is logged
    bool m_stillTold = false;    // the user was told of one in this show
};
