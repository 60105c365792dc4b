#include "ludocap/hud/InteractiveHud.h"

#include "ludocap/agent/DIWrapper.h"
#include "ludocap/agent/KeyboardHook.h"
#include "ludocap/core/AgentLog.h"
#include "ludocap/core/SharedSection.h"

void HudMouse::enter(unsigned long window, int x, int y)
{
    diWrapper().InstallDI(nullptr, window);
    m_active = true;
    if (x >= 0)
        diWrapper().setMousePosition(x, y);
}

bool HudMouse::leave(HudPanels& panels)
{
    if (!m_active)
        return false;
    panels.releaseEdits();
    diWrapper().UninstallDI();
    m_active = false;
    return true;
}

void HudMouse::readAndDraw(HudPanels& panels)
{
    diWrapper().ReadMouseInfo();
    panels.DrawCursor(diWrapper().mouseX(), diWrapper().mouseY());
}

void routeHudClicks(const void* owner, std::function<GuiManager*()> gui)
{
    diWrapper().AddListener(owner, [gui = std::move(gui)](int x, int y) {
        GuiManager* manager = gui();
        return manager && manager->OnClick(x, y);
    });
}

HudPanels::Seams interactiveHudSeams(const char* chatLog)
{
    return agentHudSeams([chatLog](const std::string&, bool twitter) {
        if (!twitter && chatLog)
            Debug_Info("%s", chatLog);
        ludocap::sendTypedBuffer(twitter);
    });
}
