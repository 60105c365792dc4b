#include "ludocap/backends/d3d10/KestruneDX10.h"

#include "ludocap/agent/KestruneProcess.h"

#include <cmath>

CKestruneDX10& dx10BackEnd()
{
    static CKestruneDX10 backEnd;
    return backEnd;
}

CKestruneDX10::CKestruneDX10() : m_text(std::make_shared<KRText10>())
{
    m_panels = std::make_unique<HudPanels>(d3d10WidgetApi(), *m_text, m_fonts, m_gui, interactiveHudSeams(nullptr));
    m_panels->setLists(&m_channel.chatList(), &m_channel.twitterList());
    registerBackEnd(GRAPHX_DX10, this);
    // The clicks of the agent's mouse reach the back end drawing now.
    static const char owner = 0;
    routeHudClicks(&owner, [] {
        CKestruneGraphX* backEnd = ::backEnd(GRAPHX_DX10);
        return backEnd ? backEnd->GetGuiManager() : nullptr;
    });
}

CKestruneDX10::~CKestruneDX10()
{
    registerBackEnd(GRAPHX_DX10, nullptr);
}

HudFrame CKestruneDX10::hudFrame() const
{
    return hudFrameOf(*this);
}

bool CKestruneDX10::InitFonts()
{
    if (m_text->IsCreated())
        return true;
    if (KRFailed(m_text->InitDeviceObjects()))
        return false;
    addHudFonts(*m_text, m_fonts, m_objectCount, "CKestruneDX10::InitFonts");
    return true;
}

bool CKestruneDX10::ReleaseFonts()
{
    if (m_text->IsCreated())
        m_text->ReleaseDeviceObjects(m_objectCount);
    return true;
}

void CKestruneDX10::releaseHud()
{
    m_mouse.leave(*m_panels);
    m_panels->ReleaseAll();
    m_dimmer.Release();
    ReleaseFonts();
    hud10().release();
}

void CKestruneDX10::UnhookFunctions()
{
    releaseHud();
    CKestruneDXGIApi<Dx10Calls>::UnhookFunctions();
}

int CKestruneDX10::CountLines(const char* text, int font, int size, int left, int top, int width, int height)
{
    return m_text->IsCreated() ? static_cast<int>(m_text->CountLines(text, font, size, left, top, width, height)) : 0;
}

void CKestruneDX10::ShowStatusPanel(bool show)
{
    m_panels->ShowStatusPanel(show, m_channel.statusText(), m_channel.statusCode());
}

void CKestruneDX10::UpdateHotKeyPanel()
{
    m_panels->UpdateHotKeyPanel(sg_Dll->GetTextColorCode(), sg_Dll->GetTextColor());
}

Point CKestruneDX10::GetIndicatorTextPos(const char* text, void*, int size)
{
    if (!m_text->IsCreated() || m_positionCode > IconTopLeftNoInteractive)
        return {};
    const int w = m_positionCode == IconTopLeftNoInteractive ? 0
                                                             : static_cast<int>(m_text->GetTextWidth(text, m_fonts.verdana, size));
    return indicatorTextPos(w, 1);
}

bool CKestruneDX10::beginHudDraw()
{
    if (hud10().device() != m_pDevice && hud10().device()) {
        // Another device: what was made on the last one is not valid here.
        m_panels->ReleaseAll();
        m_dimmer.Release();
        ReleaseFonts();
    }
    if (!hud10().prepare(m_pDevice, m_module) || !hud10().begin(m_pSwapChain))
        return false;
    InitFonts();
    return true;
}

long CKestruneDX10::DrawIndicator(int)
{
    // The HUD was hidden while the player used it: the mouse goes back to the game.
    if (g_Proc.isInteractiveAllowed())
        m_mouse.leave(*m_panels);
    UpdateIconPositions(m_positionCode);
    if (m_positionCode == IconTopLeftNoInteractive)
        return KR_E_FAIL;
    if (!beginHudDraw())
        return KR_E_FAIL;
    drawIndicatorOf(*this, *m_panels, hud10().width(), hud10().height());
    hud10().end();
    return KR_OK;
}

long CKestruneDX10::DrawHUD(int)
{
    UpdateIconPositions(m_positionCode);
    if (m_positionCode == IconTopLeftNoInteractive) {
        if (g_Proc.isInteractiveAllowed() && !sg_Dll->GetInteractiveMode())
            m_mouse.leave(*m_panels);
        return KR_OK;
    }
    if (!beginHudDraw())
        return KR_OK;
    const HudFrame frame = hudFrame();
    if (!KRFailed(m_panels->RestoreHUDDeviceObjects(frame)))
        m_panels->RestoreChatPanelDeviceObjects(frame);
    if (!m_dimmer.IsCreated()) {
        m_dimmer.SetColor(0x88000000u);
        m_dimmer.Create();
    }
    const auto at = [](float v) { return static_cast<int>(std::lround(v)); };
    if (g_Proc.isInteractiveAllowed())
        drawInteractiveHud(frame);
    else if (m_channel.statusShown())
        m_panels->DrawWarningPanel(at(m_placement.hudPanel.x), at(m_placement.hudPanel.y));
    else
        m_panels->DrawHUDPanels(frame, at(m_placement.hudPanel.x), at(m_placement.hudPanel.y));
    hud10().end();
    return KR_OK;
}

void CKestruneDX10::drawInteractiveHud(const HudFrame& frame)
{
    const auto at = [](float v) { return static_cast<int>(std::lround(v)); };
    const bool interactive = sg_Dll->GetInteractiveMode();
    if (interactive)
        m_dimmer.Draw(0, 0, hud10().width(), hud10().height());
    if (m_channel.statusShown())
        m_panels->DrawWarningPanel(at(m_placement.hudPanel.x), at(m_placement.hudPanel.y));
    else
        m_panels->DrawInteractiveHUD(frame, at(m_placement.chatPanel.x), at(m_placement.chatPanel.y), m_hudMode);
    if (interactive && !m_mouse.active()) {
        // The mouse of the window the swap chain presents to; the system cursor and the HUD
        // cursor stay where they are.
        d3d::DXGI_SWAP_CHAIN_DESC chain {};
        m_pSwapChain->GetDesc(&chain);
        m_mouse.enter(chain.OutputWindow);
    } else if (!interactive) {
        m_mouse.leave(*m_panels);
    }
    if (interactive)
        m_mouse.readAndDraw(*m_panels);
}
