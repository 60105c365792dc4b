#pragma once
// Fake desktops for the control bar's tests: one screen, or two side by side with the left one
// primary and a 40-pixel task bar at its bottom.
#include "ui/kit/DesktopHandler.h"

#include <memory>

namespace fake_screens {

inline bool g_two = true;

class Screens : public DesktopHandlerQT {
public:
    void screens(std::vector<ScreenInfo>& list) const override
    {
        list = {{0, QRect(0, 0, 1920, 1040), QRect(0, 0, 1920, 1080)}};
        if (g_two)
            list.push_back({1, QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)});
    }
    void primaryScreen(ScreenInfo& screen) const override { screen = screenInfo(0); }
};

inline std::shared_ptr<DesktopHandlerQT> make() { return std::make_shared<Screens>(); }

// Installs the fake desktop for one test.
class Scope {
public:
    explicit Scope(bool two) : m_previous(setDesktopHandlerFactory(&make)) { g_two = two; }
    ~Scope() { setDesktopHandlerFactory(m_previous); }

private:
    DesktopHandlerFactory m_previous;
};

} // namespace fake_screens
