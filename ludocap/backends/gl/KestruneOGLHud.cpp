// The drawing half of the OpenGL back end: the HUD drawn into the game's back buffer after
// the frame went to the studio, inside the state guard, with the game's own context.
#include "ludocap/backends/gl/KestruneOGL.h"

#include "ludocap/core/AgentLog.h"
#include "ludocap/core/KestruneProcess.h"
#include "ludocap/core/KeyboardHook.h"

#include <cmath>

namespace {

int rounded(float v)
{
    return static_cast<int>(std::lround(v));
}

void* currentContext()
{
    return g_oglHud.GetCurrentContext ? g_oglHud.GetCurrentContext() : nullptr;
}

} // namespace

HudFrame CKestruneOGL::hudFrame() const
{
    return hudFrameOf(*this);
}

void CKestruneOGL::CreateFonts()
{
    if (m_text->IsCreated())
        return;
    COglTextureUnitState units(m_caps.multitexture, m_caps.textureUnits);
    if (KRFailed(m_text->InitDeviceObjects([this](int& w, int& h) { return clientSize(w, h); })))
        return;
    addHudFonts(*m_text, m_fonts, m_objectCount, "CKestruneOGL::CreateFonts");
}

bool CKestruneOGL::ReleaseFonts()
{
    if (m_text && m_text->IsCreated())
        m_text->ReleaseDeviceObjects(m_objectCount);
    return true;
}

void CKestruneOGL::releaseHud()
{
    if (m_stateListBuilt && m_stateList != 0 && currentContext() == m_hudContext && g_oglHud.DeleteLists)
        g_oglHud.DeleteLists(m_stateList, 1);
    m_stateList = 0;
    m_stateListBuilt = false;
    // Sprites and fonts delete their textures only in the context that made them.
    m_panels->ReleaseAll();
    ReleaseFonts();
    m_hudContext = nullptr;
}

int CKestruneOGL::CountLines(const char* text, int font, int size, int left, int top, int width, int height)
{
    return m_text && m_text->IsCreated() ? static_cast<int>(m_text->CountLines(text, font, size, left, top, width, height))
                                         : 0;
}

void CKestruneOGL::ShowStatusPanel(bool show)
{
    m_panels->ShowStatusPanel(show, m_channel.statusText(), m_channel.statusCode());
}

void CKestruneOGL::UpdateHotKeyPanel()
{
    m_panels->UpdateHotKeyPanel(sg_Dll->GetTextColorCode(), sg_Dll->GetTextColor());
}

void CKestruneOGL::OnSendChatMsg()
{
    Debug_Info("CKestruneOGL::OnSendChatMsg()");
    ludocap::sendTypedBuffer(false);
}

void CKestruneOGL::OnSendTwitterMsg()
{
    ludocap::sendTypedBuffer(true);
}

long CKestruneOGL::DrawIndicator(int)
{
    return m_positionCode == IconTopLeftNoInteractive ? KR_E_FAIL : KR_OK;
}

long CKestruneOGL::DrawHUD(int)
{
    UpdateIconPositions(m_positionCode);
    if (m_positionCode == IconTopLeftNoInteractive) {
        if (g_Proc.isInteractiveAllowed() && !sg_Dll->GetInteractiveMode())
            m_panels->releaseEdits();
        return KR_OK;
    }
    if (!g_oglHud.complete() && g_ogl.resolver)
        g_oglHud.load(g_ogl.resolver);
    if (!g_oglHud.complete())
        return KR_OK;
    void* context = currentContext();
    if (!context)
        return KR_OK;
    if (context != m_hudContext) {
        // Another context: what was made in the last one is not valid here.
        if (m_hudContext)
            releaseHud();
        m_hudContext = context;
        m_caps = OglCaps::probe();
    }
    COglStateGuard guard(m_caps, m_stateListBuilt, m_stateList);
    CreateFonts();
    if (!m_stateListBuilt) {
        m_stateList = COglStateGuard::BuildStateList();
        m_stateListBuilt = m_stateList != 0;
    }
    const HudFrame frame = hudFrame();
    if (!KRFailed(m_panels->RestoreHUDDeviceObjects(frame)))
        m_panels->RestoreChatPanelDeviceObjects(frame);
    if (m_channel.statusShown())
        m_panels->DrawWarningPanel(rounded(m_placement.hudPanel.x), rounded(m_placement.hudPanel.y));
    else if (g_Proc.isInteractiveAllowed())
        m_panels->DrawInteractiveHUD(frame, rounded(m_placement.chatPanel.x), rounded(m_placement.chatPanel.y),
                                     m_hudMode);
    else
        m_panels->DrawHUDPanels(frame, rounded(m_placement.hudPanel.x), rounded(m_placement.hudPanel.y));
    return KR_OK;
}
