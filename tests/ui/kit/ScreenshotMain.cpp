// main() of every screenshot test program: one Xvfb server for the whole program and one
// application object on it through the xcb platform, its thread marked as the GUI thread.
#include "ScreenshotCheck.h"

#include "../../capture/desktop/XvfbServer.h"

#include "core/CommandTarget.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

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
    setenv("DISPLAY", server->name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 1;
    {
        // Web views in the same program need one shared GL context, set before the application.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QApplication app(argc, argv);
        CommandTarget::markGuiThread();
        result = RUN_ALL_TESTS();
    }
    g_server = nullptr;
    return result;
}
