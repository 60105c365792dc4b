#pragma once
// What the HUDs of the Direct3D 10 and 11 back ends share over their API's text renderer (Text:
// KRText10 or KRText11): the fonts, the panels and the agent's mouse, where the indicator's
// label goes, the line count of the chat list, the status and hot-key panels, and the panels of
// a frame once the back end has its target ready (and, in interactive mode, the game dimmed).
#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/backends/dxgi/KestruneDXGIApi.h"
#include "ludocap/hud/HudPanels.h"
#include "ludocap/hud/InteractiveHud.h"

#include <cmath>
#include <memory>

template <class Api, class Text> class CKestruneDXGIHud : public CKestruneDXGIApi<Api> {
public:
    bool ReleaseFonts() override
    {
        if (m_text->IsCreated())
            m_text->ReleaseDeviceObjects(m_objectCount);
        return true;
    }
    // No place either before the fonts are made on the device.
    Point GetIndicatorTextPos(const char* text, void*, int size) override
    {
        return m_text->IsCreated() ? this->indicatorLabelPos(*m_text, text, m_fonts.verdana, size, 1) : Point {};
    }
    int CountLines(const char* text, int font, int size, int left, int top, int width, int height) override
    {
        return m_text->IsCreated() ? static_cast<int>(m_text->CountLines(text, font, size, left, top, width, height)) : 0;
    }
    void ShowStatusPanel(bool show) override
    {
        m_panels->ShowStatusPanel(show, this->m_channel.statusText(), this->m_channel.statusCode());
    }
    void UpdateHotKeyPanel() override { m_panels->UpdateHotKeyPanel(sg_Dll->GetTextColorCode(), sg_Dll->GetTextColor()); }

    // What the next HUD frame shows, from the settings block and the channel.
    HudFrame hudFrame() const { return hudFrameOf(*this); }
    HudPanels& panels() { return *m_panels; }
    int hudObjectCount() const { return m_objectCount; }
    Text& textRenderer() { return *m_text; }
    const HudFonts& fonts() const { return m_fonts; }

protected:
    // Outside interactive games: the warning panel while a status is shown, else the HUD panels,
    // at the HUD panel's place.
    void drawPlainHud(const HudFrame& frame)
    {
        const Point at = this->m_placement.hudPanel;
        if (this->m_channel.statusShown())
            m_panels->DrawWarningPanel(rounded(at.x), rounded(at.y));
        else
            m_panels->DrawHUDPanels(frame, rounded(at.x), rounded(at.y));
    }
    // In interactive games, over the game the back end dimmed in interactive mode: the warning
    // panel or the interactive panel, and the agent's mouse taken (from the window the swap chain
    // presents to; the system cursor and the HUD cursor stay where they are) or given back as
    // interactive mode is on or off.
    void drawInteractivePanels(const HudFrame& frame, bool interactive)
    {
        const HudPlacement& at = this->m_placement;
        if (this->m_channel.statusShown())
            m_panels->DrawWarningPanel(rounded(at.hudPanel.x), rounded(at.hudPanel.y));
        else
            m_panels->DrawInteractiveHUD(frame, rounded(at.chatPanel.x), rounded(at.chatPanel.y), this->m_hudMode);
        if (interactive && !m_mouse.active()) {
            d3d::DXGI_SWAP_CHAIN_DESC chain {};
            this->m_pSwapChain->GetDesc(&chain);
            m_mouse.enter(chain.OutputWindow);
        } else if (!interactive) {
            m_mouse.leave(*m_panels);
        }
        if (interactive)
            m_mouse.readAndDraw(*m_panels);
    }
    // At position 8 no HUD is drawn: outside interactive mode the mouse goes back to the game.
    void leaveAtHiddenPosition()
    {
        if (g_Proc.isInteractiveAllowed() && !sg_Dll->GetInteractiveMode())
            m_mouse.leave(*m_panels);
    }

    static int rounded(float v) { return static_cast<int>(std::lround(v)); }

    std::shared_ptr<Text> m_text = std::make_shared<Text>();
    HudFonts m_fonts;
    std::unique_ptr<HudPanels> m_panels;
    HudMouse m_mouse;
    int m_objectCount = 0;
};
