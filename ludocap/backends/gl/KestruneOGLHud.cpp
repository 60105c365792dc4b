// The drawing half of the OpenGL back end: the HUD drawn into the game's back buffer after
// the frame went to the studio, inside the state guard, with the game's own context.
#include "ludocap/agent/DIWrapper.h"
#include "ludocap/backends/gl/KestruneOGL.h"

#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/agent/KeyboardHook.h"
#include "ludocap/core/AgentLog.h"

#include <atomic>
#include <cmath>

namespace {

int rounded(float v)
{
    return static_cast<int>(std::lround(v));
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
    if (KRFailed(m_text->InitDeviceObjects([this](int& w, int& h) { return hudClientSize(w, h); })))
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
    m_stateList.release();
    m_indicator.release();
    if (currentHudContext())
        releaseCoreObjects();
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

void CKestruneOGL::releaseMouse()
{
    if (!m_agentMouse)
        return;
    diWrapper().UninstallDI();
    m_agentMouse = false;
}

void CKestruneOGL::interactiveMouse()
{
    const bool interactive = sg_Dll->GetInteractiveMode();
    if (interactive && !m_agentMouse) {
        diWrapper().InstallDI(nullptr, g_Proc.gameWindow());
        m_agentMouse = true;
    } else if (!interactive && m_agentMouse) {
        m_panels->releaseEdits();
        releaseMouse();
    }
    if (!interactive)
        return;
    diWrapper().ReadMouseInfo();
    // The cursor's position counts downwards from the top of the client area, in the window's
    // pixels; the HUD's are those divided by its scale.
    int width = 0, height = 0;
    if (hudClientSize(width, height))
        m_panels->DrawCursor(static_cast<int>(diWrapper().mouseX() / m_hudScale),
                             height - static_cast<int>(diWrapper().mouseY() / m_hudScale));
}

Point CKestruneOGL::GetIndicatorTextPos(const char* text, void*, int size)
{
    // Below the icon: downwards is towards smaller y.
    return indicatorLabelPos(*m_text, text, m_fonts.verdana, size, -1);
}

bool CKestruneOGL::hudContextReady()
{
    if (!g_oglHud.complete() && g_ogl.resolver)
        g_oglHud.load(g_ogl.resolver);
    if (!g_oglHud.complete())
        return false;
    void* context = currentHudContext();
    if (!context)
        return false;
    deletePendingNames(); // what the HUD gave up in this context while another was current
    const bool followed = hudContextFollowed(context);
    if (hudContextSlot() < 0)
        return false;
    if (!followed) {
        // Numbered, so that the log's folding of repeated lines keeps every one of them apart.
        static std::atomic<int> contexts{0};
        Debug_Info("CKestruneOGL: the HUD draws in a new context (%d so far)\n", ++contexts);
    }
    if (context != m_hudContext) {
        m_hudContext = context;
        m_caps = OglCaps::probe();
    }
    return true;
}

long CKestruneOGL::DrawIndicator(int)
{
    UpdateIconPositions(m_positionCode);
    if (m_positionCode == IconTopLeftNoInteractive)
        return KR_E_FAIL;
    if (!hudContextReady())
        return KR_OK;
    if (!m_text->IsCreated() || !m_panels->indicatorBuilt()) {
        // Fonts and pictures are made under the guard of everything the HUD may change.
        COglStateGuard guard(m_caps, false, 0);
        CreateFonts();
        m_panels->RestoreIndicatorDeviceObjects(hudFrame());
    }
    if (g_Proc.isInteractiveAllowed() && m_agentMouse) {
        m_panels->releaseEdits();
        releaseMouse();
    }
    int size[2] = {0, 0};
    clientSize(size[0], size[1]);
    // Drawn into its own texture when what it shows changes, else one quad of that texture. The
    // painter holds two pointers, which the function object keeps without allocating.
    m_indicator.show(m_caps, size[0], size[1], [this, &size] { drawIndicatorOf(*this, *m_panels, size[0], size[1]); });
    return KR_OK;
}

long CKestruneOGL::DrawHUD(int)
{
    // A window smaller than the HUD's box shows it smaller, all of it inside: laid out in the
    // window's size divided by the scale, drawn scaled by it.
    int width = 0, height = 0;
    m_hudScale = clientSize(width, height)
                     ? hudScaleFor(g_Proc.isInteractiveAllowed() ? kInteractiveHudBox : kMainHudBox, width, height)
                     : 1.0f;
    m_gui.setScale(m_hudScale);
    m_scaling = true;
    const long drawn = drawScaledHud();
    m_scaling = false;
    return drawn;
}

long CKestruneOGL::drawScaledHud()
{
    const HudScale scale(m_hudScale);
    UpdateIconPositions(m_positionCode);
    if (m_positionCode == IconTopLeftNoInteractive) {
        if (g_Proc.isInteractiveAllowed() && !sg_Dll->GetInteractiveMode()) {
            m_panels->releaseEdits();
            releaseMouse();
        }
        return KR_OK;
    }
    if (!hudContextReady())
        return KR_OK;
    COglStateGuard guard(m_caps, m_stateList.current() != 0, m_stateList.current());
    CreateFonts();
    if (!m_stateList.current() && !m_caps.core)
        if (const unsigned list = COglStateGuard::BuildStateList())
            m_stateList.setCurrent(list);
    const HudFrame frame = hudFrame();
    if (!KRFailed(m_panels->RestoreHUDDeviceObjects(frame)))
        m_panels->RestoreChatPanelDeviceObjects(frame);
    if (m_channel.statusShown())
        m_panels->DrawWarningPanel(rounded(m_placement.hudPanel.x), rounded(m_placement.hudPanel.y));
    else if (g_Proc.isInteractiveAllowed()) {
        m_panels->DrawInteractiveHUD(frame, rounded(m_placement.chatPanel.x), rounded(m_placement.chatPanel.y),
                                     m_hudMode);
        interactiveMouse();
    } else
        m_panels->DrawHUDPanels(frame, rounded(m_placement.hudPanel.x), rounded(m_placement.hudPanel.y));
    return KR_OK;
}
