#include "ludocap/agent/KestruneGraphX.h"
#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/agent/KeyboardHook.h"
#include "ludocap/core/AgentLog.h"
#include "ludocap/core/SharedSection.h"
#include "ludocap/hud/HudPanels.h"

#include <algorithm>
#include <cmath>

HudFrame hudFrameOf(const CKestruneGraphX& graphx)
{
    const ludocap::ChannelIntake& channel = graphx.channel();
    HudFrame f;
    f.recordStateView = sg_Dll->GetRecordStateView();
    f.recording = graphx.isRecording();
    f.stopwatchRunning = graphx.broadcastStopwatch().IsRunning();
    f.stopwatchSeconds = f.stopwatchRunning ? graphx.broadcastStopwatch().GetElapsedSeconds() : 0.0;
    f.rateText = channel.rateText().empty() ? "0" : channel.rateText();
    f.statisticsText = channel.statisticsText().empty() ? "0" : channel.statisticsText();
    const double cpu = graphx.cpuPercent();
    f.cpuPercent = std::isfinite(cpu) && cpu > 0 && cpu < 1000 ? static_cast<int>(cpu) : 0;
    if (!channel.channelName().empty())
        f.channelName = channel.channelName();
    f.warningCode = channel.warningCode();
    f.textColourCode = sg_Dll->GetTextColorCode();
    f.textColour = sg_Dll->GetTextColor();
    f.liveColour = f.textColourCode == 0 && f.recordStateView ? sg_Dll->GetRecordStateColor() : sg_Dll->GetTextColor();
    f.hotKeyText = [](int id) {
        char text[CKestruneDll::kHotKeyTextGrowth + 1] = {};
        return sg_Dll->HotKeyToString(id, text) ? std::string(text) : std::string();
    };
    f.typedText = ludocap::typedText().text();
    f.twitterLoggedIn = sg_Dll->GetTwitterStatus();
    f.texts = &channel.texts();
    return f;
}

float hudScaleFor(const HudBox& box, int clientWidth, int clientHeight)
{
    if (clientWidth <= 0 || clientHeight <= 0)
        return 1.0f;
    const float across = static_cast<float>(clientWidth) / static_cast<float>(box.width + 16);
    const float down = static_cast<float>(clientHeight) / static_cast<float>(box.height + 8 + 25);
    return std::min({1.0f, across, down});
}

void drawIndicatorOf(CKestruneGraphX& graphx, HudPanels& panels, int clientWidth, int clientHeight)
{
    HudFrame frame = hudFrameOf(graphx);
    frame.liveColour = frame.textColourCode == 0 && graphx.isRecording() ? sg_Dll->GetRecordStateColor() : frame.textColour;
    panels.RestoreIndicatorDeviceObjects(frame);
    const HudPlacement& at = graphx.placement();
    const auto place = [](float v) { return static_cast<int>(std::lround(v)); };
    const ludocap::ChannelIntake& channel = graphx.channel();
    if (g_Proc.isInteractiveAllowed()) {
        panels.DrawHudIcon(frame, place(at.smallPanel.x), place(at.smallPanel.y), channel.statusShown(), place(at.hudPanel.x),
                           place(at.hudPanel.y));
        return;
    }
    panels.DrawIndicatorIcon(frame, place(at.indicator.x), place(at.indicator.y), indicatorLabelPlace(graphx),
                             channel.statusShown(), channel.statusText(), clientWidth, clientHeight);
}

void addHudFonts(KRText& text, HudFonts& fonts, int& objectCount, const char* who)
{
    struct Font {
        int* id;
        const char* face;
        int size;
        bool bold;
    } list[] = {{&fonts.verdana, "verdana", 15, true},   {&fonts.tahoma, "tahoma", 15, true},
                {&fonts.arial20, "arial", 20, true},      {&fonts.arial25, "arial", 25, false},
                {&fonts.digital, "digital", 28, true},    {&fonts.myriad, "Myriad Pro", 28, true}};
    for (const Font& f : list)
        if (KRFailed(text.AddFont(*f.id, f.size, f.face, objectCount, f.bold)))
            Debug_Warn("%s %s %d failed", who, f.face, f.size);
}

HudPanels::Seams agentHudSeams(std::function<void(const std::string& text, bool twitter)> send)
{
    HudPanels::Seams seams;
    seams.send = std::move(send);
    seams.keyboard = [](int capture, bool focus) {
        sg_Dll->SetKeyboardCaptureControl(static_cast<KeyboardCaptureControl>(capture));
        sg_Dll->SetKeyboardFocus(focus);
    };
    seams.clearTyped = [] { ludocap::typedText().clear(); };
    seams.log = [](const char* line) { Debug_Info("%s", line); };
    return seams;
}

HudPanels::LabelPlace indicatorLabelPlace(CKestruneGraphX& graphx)
{
    return [&graphx](const char* text, int& x, int& y) {
        const Point p = graphx.GetIndicatorTextPos(text, nullptr, 10);
        x = static_cast<int>(std::lround(p.x));
        y = static_cast<int>(std::lround(p.y));
    };
}
