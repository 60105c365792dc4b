#pragma once
// Screenshots of windows on a test's own Xvfb, kept in the build folder and compared with a
// stored reference picture by ImageMagick with a small tolerance.
#include <functional>
#include <string>
#include <vector>

class QWidget;
class XvfbServer;

struct ScreenshotResult {
    bool captured = false;     // the screenshot file was written
    bool hasReference = false; // a reference picture exists
    long differing = -1;       // pixels that differ beyond the colour fuzz, -1 when not compared
    long total = 0;            // pixels of the screenshot
    std::string shot;          // paths in the build folder
    std::string diff;
};

// A rectangle of the screen whose content moves (a live picture, a clock).
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Takes "<name>.png" of the root window's top-left width x height with `import`, and compares it
// with "<referenceDir>/<name>.png" (`compare -metric AE -fuzz`). With STREVIX_UPDATE_REFERENCE=1
// in the environment the screenshot becomes the reference. The covered rectangles are painted
// black in the compared copy ("<name>_covered.png", which is what the reference then holds); the
// shot itself stays whole.
ScreenshotResult captureAndCompare(const XvfbServer& server, const std::string& name, int width, int height,
                                   const std::string& referenceDir, const std::vector<ScreenRect>& covered = {});

// Shows the window at the screen's corner, waits for it to draw, and expects its picture to
// match "<referenceDir>/<name>.png" but for anti-aliasing noise (one pixel in 2000).
void expectWindowLikeReference(const XvfbServer& server, QWidget& window, const std::string& name,
                               const std::string& referenceDir);

// Expects a screenshot taken by captureAndCompare to match its reference but for anti-aliasing
// noise (one pixel in 2000); fails when there is no reference.
void expectLikeReference(const ScreenshotResult& result);

// Lets the application's event loop run until the condition holds; false when it still does not
// after ms milliseconds.
bool waitInEventLoop(const std::function<bool()>& condition, int ms = 10000);

// True while a window manager (one that sets _NET_SUPPORTING_WM_CHECK) runs on the server.
bool windowManagerRunning(const XvfbServer& server);

// With strevix_test_screenshot_main as the program's main: its X server (1024 x 768), none when it
// did not start.
const XvfbServer* screenshotServer();
