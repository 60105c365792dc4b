#include "ludocap/backends/d3d10/KestruneDX10.h"

#include "ludocap/agent/KestruneProcess.h"

CKestruneDX10& dx10BackEnd()
{
    static CKestruneDX10 backEnd;
    return backEnd;
}

CKestruneDX10::CKestruneDX10()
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

bool CKestruneDX10::InitFonts()
{
    if (m_text->IsCreated())
        return true;
    if (KRFailed(m_text->InitDeviceObjects()))
        return false;
    addHudFonts(*m_text, m_fonts, m_objectCount, "CKestruneDX10::InitFonts");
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
        leaveAtHiddenPosition();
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
    if (g_Proc.isInteractiveAllowed())
        drawInteractiveHud(frame);
    else
        drawPlainHud(frame);
    hud10().end();
    return KR_OK;
}

void CKestruneDX10::drawInteractiveHud(const HudFrame& frame)
{
    const bool interactive = sg_Dll->GetInteractiveMode();
    if (interactive)
        m_dimmer.Draw(0, 0, hud10().width(), hud10().height());
    drawInteractivePanels(frame, interactive);
}
