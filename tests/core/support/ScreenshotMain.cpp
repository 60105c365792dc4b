// main() of every screenshot test program: one Xvfb server for the whole program and one
// application object on it through the xcb platform, its thread marked as the GUI thread, with
// a session bus of the program's own. Built with STREVIX_SCREENSHOT_WM=1, openbox manages the
// server's windows (with folders of its own, none of the user's configuration), started before
// the application and stopped after it.
#include "tests/core/support/ScreenshotCheck.h"

#include "tests/core/support/SessionBusPeer.h"
#include "tests/core/support/XvfbServer.h"

#include "core/CommandTarget.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#ifndef STREVIX_SCREENSHOT_WM
#define STREVIX_SCREENSHOT_WM 0
#endif

namespace {
XvfbServer* g_server = nullptr;
}

const XvfbServer* screenshotServer()
{
    return g_server && g_server->ready() ? g_server : nullptr;
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    auto server = std::make_unique<XvfbServer>("1024x768x24");
    g_server = server.get();
    pid_t manager = -1;
    char home[] = "/tmp/strevix-openbox-XXXXXX";
    bool homeMade = false;
    if (STREVIX_SCREENSHOT_WM && server->ready()) {
        homeMade = mkdtemp(home) != nullptr;
        if (homeMade)
            manager = server->start({"openbox", "--sm-disable"},
                                    {std::string("HOME=") + home, std::string("XDG_CONFIG_HOME=") + home,
                                     std::string("XDG_CACHE_HOME=") + home});
        for (int i = 0; manager > 0 && i < 3000 && !windowManagerRunning(*server); ++i)
            usleep(10000);
    }
    setenv("DISPLAY", server->name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // A session bus of the program's own for the application: never the user's, and no bus
    // started on the display by libdbus itself (dbus-launch leaves the peers' group and stays
    // until the display ends).
    testpeer::SessionBusPeer bus;
    bus.startForThisProcess();
    int result = 1;
    {
        // Web views in the same program need one shared GL context, set before the application.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QApplication app(argc, argv);
        CommandTarget::markGuiThread();
        result = RUN_ALL_TESTS();
    }
    if (manager > 0) {
        kill(manager, SIGTERM);
        waitpid(manager, nullptr, 0);
    }
    if (homeMade) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    g_server = nullptr;
    return result;
}
