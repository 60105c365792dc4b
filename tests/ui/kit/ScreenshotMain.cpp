// One Xvfb server and one application object on it for a whole screenshot test program.
#include "ScreenshotCheck.h"

#include "../../capture/desktop/XvfbServer.h"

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
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    g_server = nullptr;
    return result;
}
