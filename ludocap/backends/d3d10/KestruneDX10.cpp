#include "ludocap/backends/d3d10/KestruneDX10.h"

#include "ludocap/core/KestruneProcess.h"
#include "ludocap/core/KeyboardHook.h"

#include <cmath>

CKestruneDX10& dx10BackEnd()
{
    static CKestruneDX10 backEnd;
    return backEnd;
}

CKestruneDX10::CKestruneDX10() : m_text(std::make_shared<KRText10>())
{
    HudPanels::Seams seams;
    seams.send = [](const std::string&, bool twitter) { ludocap::sendTypedBuffer(twitter); };
    seams.keyboard = [](int capture, bool focus) {
        sg_Dll->SetKeyboardCaptureControl(static_cast<KeyboardCaptureControl>(capture));
        sg_Dll->SetKeyboardFocus(focus);
    };
    seams.clearTyped = [] { ludocap::typedText().clear(); };
    seams.log = [](const char* line) { Debug_Info("%s", line); };
    m_panels = std::make_unique<HudPanels>(d3d10WidgetApi(), *m_text, m_fonts, m_gui, std::move(seams));
    m_panels->setLists(&m_channel.chatList(), &m_channel.twitterList());
    registerBackEnd(GRAPHX_DX10, this);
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
    m_panels->ReleaseAll();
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

bool CKestruneDX10::beginHud()
{
    if (hud10().device() != m_pDevice && hud10().device()) {
        // Another device: what was made on the last one is not valid here.
        m_panels->ReleaseAll();
        ReleaseFonts();
    }
    if (!hud10().prepare(m_pDevice, m_module) || !hud10().begin(m_pSwapChain))
        return false;
    InitFonts();
    return true;
}

Point CKestruneDX10::GetIndicatorTextPos(const char* text, void*, int size)
{
    if (!m_text->IsCreated() || m_positionCode > IconTopLeftNoInteractive)
        return {};
    const int w = m_positionCode == IconTopLeftNoInteractive ? 0
                                                             : static_cast<int>(m_text->GetTextWidth(text, m_fonts.verdana, size));
    return indicatorTextPos(w, 1);
}

long CKestruneDX10::DrawIndicator(int)
{
    UpdateIconPositions(m_positionCode);
    if (m_positionCode == IconTopLeftNoInteractive)
        return KR_E_FAIL;
    if (!beginHud())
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
            m_panels->releaseEdits();
        return KR_OK;
    }
    if (!beginHud())
        return KR_OK;
    const HudFrame frame = hudFrame();
    if (!KRFailed(m_panels->RestoreHUDDeviceObjects(frame)))
        m_panels->RestoreChatPanelDeviceObjects(frame);
    const auto at = [](float v) { return static_cast<int>(std::lround(v)); };
    if (m_channel.statusShown())
        m_panels->DrawWarningPanel(at(m_placement.hudPanel.x), at(m_placement.hudPanel.y));
    else if (g_Proc.isInteractiveAllowed())
        m_panels->DrawInteractiveHUD(frame, at(m_placement.chatPanel.x), at(m_placement.chatPanel.y), m_hudMode);
    else
        m_panels->DrawHUDPanels(frame, at(m_placement.hudPanel.x), at(m_placement.hudPanel.y));
    hud10().end();
    return KR_OK;
}
