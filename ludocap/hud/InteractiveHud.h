#pragma once
// What the back ends whose HUD the player can work with share: the agent's own mouse while the
// interactive HUD has it (taken on entering interactive mode, read once a frame so that its
// moves drive the HUD cursor and its clicks reach the HUD, given back on leaving with the edit
// boxes let go), the clicks routed to the back end drawing now, and the seams that take what the
// player typed to the studio.
#include "ludocap/hud/HudPanels.h"

#include <functional>

class GuiManager;

class HudMouse {
public:
    bool active() const { return m_active; }
    // Takes the agent's mouse for the window; the HUD cursor starts at (x, y) when x is not
    // negative, else where it was.
    void enter(unsigned long window, int x = -1, int y = -1);
    // Lets the edit boxes and the mouse go; false (and nothing done) when the HUD did not have it.
    bool leave(HudPanels& panels);
    // Reads the mouse, whose moves and clicks reach the listeners, and draws the HUD cursor at
    // the mouse.
    void readAndDraw(HudPanels& panels);

private:
    bool m_active = false;
};

// Clicks of the agent's mouse go to the HUD manager gui gives when asked (null: nobody takes
// them), under the owner's name: the listener is added once, however often this is called.
void routeHudClicks(const void* owner, std::function<GuiManager*()> gui);

// The seams of an interactive HUD: a send takes the typed text to the studio's chat or Twitter
// channel (chatLog, when not null, is logged on a chat send), and the edit boxes move the
// keyboard's capture and focus.
HudPanels::Seams interactiveHudSeams(const char* chatLog);
