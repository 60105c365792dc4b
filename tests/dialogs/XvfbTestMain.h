#pragma once
// main() of a screenshot test program: one Xvfb for the whole program, the windows on it
// through the xcb platform.
#include "../capture/desktop/XvfbServer.h"

#include "core/CommandTarget.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

inline XvfbServer* g_screen = nullptr;

inline int runOnOwnXvfb(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    auto server = std::make_unique<XvfbServer>("1024x768x24");
    g_screen = server.get();
    setenv("DISPLAY", server->name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 1;
    {
        QApplication app(argc, argv);
        CommandTarget::markGuiThread();
        result = RUN_ALL_TESTS();
    }
    g_screen = nullptr;
    return result;
}
