#pragma once
// The root of a control-bar test's tree: it answers the questions the bar's controller asks (the
// hot-key controller, the main window, the windows shown) and keeps what the controller sends
// (capture areas, broadcasting modes), handing the mode on to the bar's controller and the area
// on to a desktop source, as the tree does.
#include "core/Commands.h"
#include "tests/core/support/CommandRootFake.h"

#include <QRect>

#include <vector>

class BarRoot : public CommandRootFake {
public:
    BarRoot() : CommandRootFake("GlobalCommander", Routing::None)
    {
        answer<GetHotKeysControllerCmd>([this](GetHotKeysControllerCmd& c) { c.controller = hotKeys; });
        answer<GetMainWindowCmd>([this](GetMainWindowCmd& c) { c.mainWindow = mainWindow; });
        answer<GetVisibleWindowsCmd>([this](GetVisibleWindowsCmd& c) { c.windows = visibleWindows; });
        answer<CaptureAreaCmd>([this](CaptureAreaCmd& a) {
            areas.push_back(QRect(a.left, a.top, a.width, a.height));
            if (desktop)
                desktop->execCommand(&a);
        });
        answer<BroadcastingModeCmd>([this](BroadcastingModeCmd& c) {
            modes.push_back(c.mode);
            if (bar) // the tree hands the mode to every commander, the bar's controller too
                bar->execCommand(&c);
        });
    }

    HotKeyControllerWin* hotKeys = nullptr;
    QWidget* mainWindow = nullptr;
    CommandTarget* bar = nullptr;
    CommandTarget* desktop = nullptr; // the desktop source the capture area goes to
    HubWindows visibleWindows;
    std::vector<QRect> areas;
    std::vector<BroadcastingMode> modes;
};
