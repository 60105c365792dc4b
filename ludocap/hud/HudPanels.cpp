#include "ludocap/hud/HudPanels.h"

#include "ludocap/hud/HudImages.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t kPanelWhite = 0xFFFFFFFFu, kPanelRed = 0xFFFF0000u, kPanelGreen = 0xFF00FF00u,
                   kPanelGrey = 0xFFAAAAAAu;
constexpr uint32_t kAmber = 0xFFEAC71Fu;
constexpr int kNoImage = -1;

// The stats box (265 wide): the timer left, the three values right-aligned in a column of their
// own, their labels right of it; rows that do not run into each other with the widest values
// (23:59:59, "999 / 999", four digits, 100). A text wider than its room is drawn smaller, then cut.
constexpr int kStatsBoxWidth = 265;
constexpr int kValueRows[3] = {2, 19, 36}; // FPS, Kbps, CPU: 17 pixels a row at size 12
constexpr int kLabelRows[3] = {5, 22, 39};
constexpr int kLabelX = 220;
constexpr int kValueRoom = 72;
constexpr int kGap = 4;
constexpr int kMainValueRight = 212, kPanelValueRight = 216;
constexpr int kMainTimerX = 24, kPanelTimerX = 22;
// The status bar's text starts 24 pixels right of the bar.
constexpr int kStatusTextX = 24;
constexpr int kMainStatusX = 6, kPanelStatusX = 16, kPanelStatsBoxX = 11;
// The two columns of hot-key lines on the main panel (279 wide), from x 22 and 151.
constexpr int kMainPanelWidth = 279, kChatPanelWidth = 287, kChatListWidth = 280;
constexpr int kLeftColumnRoom = 151 - 22 - kGap, kRightColumnRoom = kMainPanelWidth - 151 - 8;

enum HotKeyIndex : int { KeyStart, KeyStop, KeyHide, KeyCamOnly, KeyGameOnly, Key2DMix, Key3DMix, KeyInteractive, KeySwitch };

using namespace ludocap;

struct HotKeyLine {
    HudTextId label;
    int hotKey;
    int x, y, page;
    uint32_t colour;
};
constexpr HotKeyLine kHotKeyLines[8] = {
    {HudTextStartKey, KeyStart, 22, 142, 1, kPanelRed},       {HudTextStopKey, KeyStop, 22, 142, 2, kPanelGrey},
    {HudTextHideHudKey, KeyHide, 22, 155, 0, kPanelGrey},     {HudTextSwitchHudKey, KeySwitch, 22, 168, 0, kPanelGrey},
    {HudTextCamOnlyKey, KeyCamOnly, 151, 142, 0, kPanelGrey}, {HudTextGameOnlyKey, KeyGameOnly, 151, 155, 0, kPanelGrey},
    {HudText2DMixKey, Key2DMix, 151, 168, 0, kPanelGrey},     {HudText3DMixKey, Key3DMix, 151, 181, 0, kPanelGrey},
};

struct WarningLine {
    HudTextId text;
    uint32_t colour;
    int status;
};
constexpr WarningLine kWarnings[] = {
    {HudTextWaiting, kPanelGreen, 3},             {HudTextCpuAbove80, kAmber, 1},
    {HudTextTryClosingApps, kAmber, 1},           {HudTextStopAndLowerQuality, kAmber, 1},
    {HudTextInternetTooSlow, kAmber, 1},          {HudTextAvoidSharedConnections, kAmber, 1},
    {HudTextStopAndLowerQuality, kAmber, 1},      {HudTextLostConnection, kPanelRed, 0},
    {HudTextReconnecting, kAmber, 2},             {HudTextMp4StillRecording, kPanelGreen, 3},
    {HudTextPerfectStreaming, kPanelGreen, 4},
};

std::string keyText(const HudFrame& frame, int hotKey)
{
    return frame.hotKeyText ? frame.hotKeyText(hotKey) : std::string();
}

const HudTexts& englishTexts()
{
    static const HudTexts english;
    return english;
}

} // namespace

template <class W>
std::shared_ptr<W> HudPanels::make()
{
    auto widget = std::make_shared<W>(m_api);
    m_all.push_back(widget);
    return widget;
}

std::shared_ptr<KRTextBlock> HudPanels::makeLabel()
{
    return make<KRTextBlock>();
}

HudPanels::HudPanels(const KRApi& api, KRText& text, const HudFonts& fonts, GuiManager& gui, Seams seams)
    : m_api(api), m_text(text), m_fonts(fonts), m_gui(gui), m_seams(std::move(seams))
{
    m_mainPanel = make<KRWidgetX>();
    m_statsBox = make<KRWidgetX>();
    m_statusBar = make<KRStatusInfoBarWidget>();
    m_liveDot = make<KRWidgetX>();
    m_idleDot = make<KRWidgetX>();
    m_timer = make<KRTimerWidget>();
    m_rateValue = make<KRScoreboardInfoWidget>();
    m_fpsValue = make<KRScoreboardInfoWidget>();
    m_cpuValue = make<KRScoreboardInfoWidget>();
    m_rateLabel = makeLabel();
    m_fpsLabel = makeLabel();
    m_cpuLabel = makeLabel();
    m_channelTitle = make<KRChannelWidget>();
    m_mainControlsTitle = makeLabel();
    m_cameraModesTitle = makeLabel();
    for (auto& line : m_hotKeyLines)
        line = makeLabel();
    m_chatList = make<KRChatWidget>();
    m_warningPanel = make<KRWidgetX>();

    m_panel = make<KRWidgetX>();
    m_panelStatsBox = make<KRWidgetX>();
    m_panelStatusBar = make<KRStatusInfoBarWidget>();
    m_panelIdleDot = make<KRWidgetX>();
    m_panelLiveDot = make<KRWidgetX>();
    m_panelTimer = make<KRTimerWidget>();
    m_panelRateValue = make<KRScoreboardInfoWidget>();
    m_panelFpsValue = make<KRScoreboardInfoWidget>();
    m_panelCpuValue = make<KRScoreboardInfoWidget>();
    m_panelRateLabel = makeLabel();
    m_panelFpsLabel = makeLabel();
    m_panelCpuLabel = makeLabel();
    m_panelChannelTitle = make<KRChannelWidget>();
    m_panelSeparator = make<KRWidgetX>();
    m_tabs = make<KRTabControl>();
    m_chatTab = make<KRTab>();
    m_twitterTab = make<KRTab>();
    m_hotKeysTab = make<KRTab>();
    m_panelChatList = make<KRChatWidget>();
    m_chatCaption = make<KRWidgetX>();
    m_chatTabTwitterButton = make<KRButton>();
    m_chatTabHotKeysButton = make<KRButton>();
    m_chatInputBox = make<KRWidgetX>();
    m_chatEdit = make<KREdit>();
    m_chatSendButton = make<KRButton>();
    m_twitterList = make<KRTwitterWidget>();
    m_twitterTabChatButton = make<KRButton>();
    m_twitterTabHotKeysButton = make<KRButton>();
    m_twitterCaption = make<KRWidgetX>();
    m_twitterInputBox = make<KRWidgetX>();
    m_twitterEdit = make<KREdit>();
    m_tweetButton = make<KRButton>();
    m_twitterLoginNotice = make<KRWidgetX>();
    m_hotKeysTabChatButton = make<KRButton>();
    m_hotKeysTabTwitterButton = make<KRButton>();
    m_hotKeysCaption = make<KRWidgetX>();
    m_mainControlsCaption = make<KRWidgetX>();
    m_cameraModesCaption = make<KRWidgetX>();
    m_mainHotKeys = std::make_shared<KRHotKeysWidget>(m_api, 253);
    m_modesHotKeys = std::make_shared<KRHotKeysWidget>(m_api, 253);
    m_all.push_back(m_mainHotKeys);
    m_all.push_back(m_modesHotKeys);
    for (auto* board : {&m_rateValue, &m_fpsValue, &m_cpuValue})
        (*board)->SetRightEdge(kMainValueRight);
    for (auto* board : {&m_panelRateValue, &m_panelFpsValue, &m_panelCpuValue})
        (*board)->SetRightEdge(kPanelValueRight);
    for (KRWidget* board : {static_cast<KRWidget*>(m_rateValue.get()), static_cast<KRWidget*>(m_fpsValue.get()),
                            static_cast<KRWidget*>(m_cpuValue.get()), static_cast<KRWidget*>(m_panelRateValue.get()),
                            static_cast<KRWidget*>(m_panelFpsValue.get()), static_cast<KRWidget*>(m_panelCpuValue.get())})
        board->SetTextRoom(kValueRoom);
    m_timer->SetTextRoom(kMainValueRight - kValueRoom - kGap - kMainTimerX);
    m_panelTimer->SetTextRoom(kPanelValueRight - kValueRoom - kGap - kPanelTimerX);
    for (KRWidget* label : {static_cast<KRWidget*>(m_rateLabel.get()), static_cast<KRWidget*>(m_fpsLabel.get()),
                            static_cast<KRWidget*>(m_cpuLabel.get()), static_cast<KRWidget*>(m_panelRateLabel.get()),
                            static_cast<KRWidget*>(m_panelFpsLabel.get()), static_cast<KRWidget*>(m_panelCpuLabel.get())})
        label->SetTextRoom(kStatsBoxWidth - kLabelX - 2);
    m_statusBar->SetTextRoom(kStatsBoxWidth - kMainStatusX - kStatusTextX - kGap);
    m_panelStatusBar->SetTextRoom(kPanelStatsBoxX + kStatsBoxWidth - kPanelStatusX - kStatusTextX - kGap);
    m_channelTitle->SetTextRoom(kMainPanelWidth - 16);
    m_panelChannelTitle->SetTextRoom(kChatPanelWidth - 16);
    m_mainControlsTitle->SetTextRoom(kLeftColumnRoom);
    m_cameraModesTitle->SetTextRoom(kRightColumnRoom);
    for (int i = 0; i < 8; ++i)
        m_hotKeyLines[i]->SetTextRoom(kHotKeyLines[i].x < 151 ? kLeftColumnRoom : kRightColumnRoom);
    m_chatList->SetTextRoom(kChatListWidth - 18);
    m_warningPanel->SetTextRoom(kMainPanelWidth - 32 - 8); // its title, right of the warning sign
    m_twitterLoginNotice->SetTextRoom(kChatPanelWidth - 15 - 14 - 8);
    m_cursor = make<KRWidgetX>();
    m_indicatorIdleIcon = make<KRWidgetX>();
    m_indicatorLiveIcon = make<KRWidgetX>();
    m_indicatorStartText = makeLabel();
    m_indicatorHudText = makeLabel();
    m_logoPanel = make<KRWidgetX>();
    m_liveLogoPanel = make<KRWidgetX>();
    m_messagePanel = make<KRWidgetX>();
    m_messageIcon = make<KRWidgetX>();
}

void HudPanels::setLists(std::deque<ludocap::ChatEntry>* chat, std::deque<ludocap::TwitterEntry>* twitter)
{
    m_chat = chat;
    m_twitter = twitter;
}

bool HudPanels::build(KRWidgetX& widget, int image, bool carriesText, const HudFrame& frame)
{
    if (widget.IsCreated())
        return false;
    if (image != kNoImage)
        widget.SetImage(&HudImage(image), 0, 0);
    widget.CreateDeviceObjects();
    if (carriesText) {
        widget.SetTextRenderer(&m_text);
        if (frame.textColourCode != 0)
            widget.SetTextColor(frame.textColour);
    }
    return true;
}

void HudPanels::fixedText(KRWidgetX& widget, const char* text, int font, int size, uint32_t colour)
{
    widget.AddText(text, 0, 0, font, size, colour);
}

void HudPanels::takeTexts(const HudFrame& f)
{
    m_texts = f.texts ? f.texts : &englishTexts();
}

const char* HudPanels::word(ludocap::HudTextId id) const
{
    return (m_texts ? *m_texts : englishTexts())[id].c_str();
}

void HudPanels::showFixedTexts()
{
    struct Fixed {
        KRTextBlock* block;
        HudTextId text;
        uint32_t colour;
    } const fixed[] = {{m_rateLabel.get(), HudTextKbps, kPanelGrey},         {m_fpsLabel.get(), HudTextFps, kPanelGrey},
                       {m_cpuLabel.get(), HudTextCpuPercent, kPanelGrey},    {m_panelRateLabel.get(), HudTextKbps, kPanelGrey},
                       {m_panelFpsLabel.get(), HudTextFps, kPanelGrey},      {m_panelCpuLabel.get(), HudTextCpuPercent, kPanelGrey},
                       {m_mainControlsTitle.get(), HudTextMainControls, kPanelWhite},
                       {m_cameraModesTitle.get(), HudTextCameraModes, kPanelWhite}};
    for (const Fixed& f : fixed)
        if (f.block->IsCreated())
            fixedText(*f.block, word(f.text), m_fonts.verdana, 8, f.colour);
    if (m_chatList->IsCreated()) {
        m_chatList->ClearText();
        m_chatList->AddText(word(HudTextRecentChat), 9, 9, m_fonts.verdana, 9, kPanelWhite);
    }
}

void HudPanels::followTexts(const HudFrame& f)
{
    // The studio's words may come after the panels were built.
    if (!f.texts || (f.texts == m_texts && f.texts->revision() == m_textsRevision))
        return;
    takeTexts(f);
    m_textsRevision = f.texts->revision();
    showFixedTexts();
}

long HudPanels::RestoreHUDDeviceObjects(const HudFrame& f)
{
    takeTexts(f);
    build(*m_mainPanel, HudLogoPanel, true, f);
    if (build(*m_statsBox, HudStatsBox, false, f))
        m_mainPanel->AddChild(m_statsBox.get(), 7, 38);
    if (m_statusBar->IsCreated() == false) {
        m_statusBar->CreateDeviceObjects();
        m_statusBar->SetTextRenderer(&m_text);
        m_statusBar->ClearText();
        m_statusBar->AddText(word(HudTextWaiting), 0, 0, m_fonts.myriad, 11, kPanelGreen);
        m_statusBar->SetStatus(3);
        m_statsBox->AddChild(m_statusBar.get(), kMainStatusX, 62);
    }
    if (build(*m_liveDot, HudSmallRedDot, false, f)) {
        m_liveDot->SetPage(2);
        m_statsBox->AddChild(m_liveDot.get(), 8, 7);
    }
    if (build(*m_idleDot, HudSmallGreenDot, false, f)) {
        m_idleDot->SetPage(1);
        m_statsBox->AddChild(m_idleDot.get(), 8, 7);
    }
    if (build(*m_timer, kNoImage, true, f))
        m_statsBox->AddChild(m_timer.get(), kMainTimerX, 7);
    build(*m_warningPanel, HudWarningPanel, true, f);
    if (build(*m_rateValue, kNoImage, true, f))
        m_statsBox->AddChild(m_rateValue.get(), 0, kValueRows[1]);
    if (build(*m_fpsValue, kNoImage, true, f))
        m_statsBox->AddChild(m_fpsValue.get(), 0, kValueRows[0]);
    if (build(*m_cpuValue, kNoImage, true, f))
        m_statsBox->AddChild(m_cpuValue.get(), 0, kValueRows[2]);
    struct Label {
        KRTextBlock* block;
        HudTextId text;
        int x, y;
    } labels[] = {{m_rateLabel.get(), HudTextKbps, kLabelX, kLabelRows[1]}, {m_fpsLabel.get(), HudTextFps, kLabelX, kLabelRows[0]},
                  {m_cpuLabel.get(), HudTextCpuPercent, kLabelX, kLabelRows[2]}};
    for (const Label& l : labels)
        if (build(*l.block, kNoImage, true, f)) {
            fixedText(*l.block, word(l.text), m_fonts.verdana, 8, kPanelGrey);
            m_statsBox->AddChild(l.block, l.x, l.y);
        }
    if (build(*m_channelTitle, kNoImage, true, f))
        m_mainPanel->AddChild(m_channelTitle.get(), 0, 205);
    if (build(*m_mainControlsTitle, kNoImage, true, f)) {
        fixedText(*m_mainControlsTitle, word(HudTextMainControls), m_fonts.verdana, 8, kPanelWhite);
        m_mainPanel->AddChild(m_mainControlsTitle.get(), 22, 129);
    }
    if (build(*m_cameraModesTitle, kNoImage, true, f)) {
        fixedText(*m_cameraModesTitle, word(HudTextCameraModes), m_fonts.verdana, 8, kPanelWhite);
        m_mainPanel->AddChild(m_cameraModesTitle.get(), 151, 129);
    }
    for (int i = 0; i < 8; ++i) {
        const HotKeyLine& line = kHotKeyLines[i];
        if (!build(*m_hotKeyLines[i], kNoImage, true, f))
            continue;
        m_hotKeyLines[i]->SetPage(line.page);
        fixedText(*m_hotKeyLines[i], (word(line.label) + keyText(f, line.hotKey)).c_str(), m_fonts.verdana, 7, line.colour);
        m_mainPanel->AddChild(m_hotKeyLines[i].get(), line.x, line.y);
    }
    if (build(*m_chatList, HudHeaderPanel, true, f)) {
        m_chatList->SetList(m_chat);
        m_chatList->SetMaxEntries(kMainChatEntries);
        m_chatList->SetFont(m_fonts.tahoma, 9);
        m_chatList->SetMargins(12, 36);
        m_chatList->ClearText(); // a release keeps the lines on some APIs: the title once
        m_chatList->AddText(word(HudTextRecentChat), 9, 9, m_fonts.verdana, 9, kPanelWhite);
    }
    return KR_OK;
}

long HudPanels::RestoreChatPanelDeviceObjects(const HudFrame& f)
{
    restoreChatPanelFrame(f);
    restoreChatPage(f);
    restoreTwitterPage(f);
    restoreHotKeysPage(f);
    build(*m_cursor, HudCursor, false, f);
    return KR_OK;
}

void HudPanels::restoreChatPanelFrame(const HudFrame& f)
{
    takeTexts(f);
    build(*m_panel, HudChatPanel, true, f);
    if (!m_gui.IsRegistered(m_panel.get())) {
        m_gui.RegisterWidget(m_panel.get());
        if (!m_sendConnected) {
            m_gui.ConnectSendChatMsg([this] { OnSendChatMsg(); });
            m_gui.ConnectSendTwitterMsg([this] { OnSendTwitterMsg(); });
            m_sendConnected = 1;
        }
    }
    if (build(*m_panelStatsBox, HudStatsBox, false, f))
        m_panel->AddChild(m_panelStatsBox.get(), kPanelStatsBoxX, 39);
    if (!m_panelStatusBar->IsCreated()) {
        m_panelStatusBar->CreateDeviceObjects();
        m_panelStatusBar->SetTextRenderer(&m_text);
        m_panelStatusBar->ClearText();
        m_panelStatusBar->AddText(word(HudTextWaiting), 0, 0, m_fonts.myriad, 11, kPanelGreen);
        m_panelStatusBar->SetStatus(3);
        m_panel->AddChild(m_panelStatusBar.get(), kPanelStatusX, 100);
    }
    if (build(*m_panelIdleDot, HudGreenDot, false, f)) {
        m_panelIdleDot->SetPage(1);
        m_panelStatsBox->AddChild(m_panelIdleDot.get(), 6, 7);
    }
    if (build(*m_panelLiveDot, HudRedDot, false, f)) {
        m_panelLiveDot->SetPage(2);
        m_panelStatsBox->AddChild(m_panelLiveDot.get(), 6, 7);
    }
    if (build(*m_panelSeparator, HudSeparator, false, f))
        m_panel->AddChild(m_panelSeparator.get(), 1, 155);
    if (build(*m_panelChannelTitle, kNoImage, true, f))
        m_panel->AddChild(m_panelChannelTitle.get(), 0, 132);
    if (build(*m_panelTimer, kNoImage, true, f))
        m_panelStatsBox->AddChild(m_panelTimer.get(), kPanelTimerX, 7);
    if (build(*m_panelRateValue, kNoImage, true, f))
        m_panelStatsBox->AddChild(m_panelRateValue.get(), 0, kValueRows[1]);
    if (build(*m_panelFpsValue, kNoImage, true, f))
        m_panelStatsBox->AddChild(m_panelFpsValue.get(), 0, kValueRows[0]);
    if (build(*m_panelCpuValue, kNoImage, true, f))
        m_panelStatsBox->AddChild(m_panelCpuValue.get(), 0, kValueRows[2]);
    struct Label {
        KRTextBlock* block;
        HudTextId text;
        int x, y;
    } labels[] = {{m_panelRateLabel.get(), HudTextKbps, kLabelX, kLabelRows[1]}, {m_panelFpsLabel.get(), HudTextFps, kLabelX, kLabelRows[0]},
                  {m_panelCpuLabel.get(), HudTextCpuPercent, kLabelX, kLabelRows[2]}};
    for (const Label& l : labels)
        if (build(*l.block, kNoImage, true, f)) {
            fixedText(*l.block, word(l.text), m_fonts.verdana, 8, kPanelGrey);
            m_panelStatsBox->AddChild(l.block, l.x, l.y);
        }
    if (!m_tabs->IsCreated()) {
        m_tabs->SetCreated();
        m_panel->AddChild(m_tabs.get(), 0, 157);
    }
}

bool HudPanels::openTab(KRTab& tab, int index)
{
    if (tab.IsCreated())
        return false;
    tab.SetCreated();
    tab.SetIndex(index);
    m_tabs->AddTab(&tab);
    return true;
}

void HudPanels::addButton(const HudFrame& f, KRTab& tab, KRButton& b, int image, int x, int y,
                          std::function<bool(int, int)> handler)
{
    if (!build(b, image, false, f))
        return;
    b.DisconnectClicked();
    b.ConnectClicked(std::move(handler));
    tab.AddChild(&b, x, y);
}

void HudPanels::addPicture(const HudFrame& f, KRTab& tab, KRWidgetX& w, int image, int x, int y)
{
    if (build(w, image, false, f))
        tab.AddChild(&w, x, y);
}

void HudPanels::addEdit(const HudFrame& f, KRTab& tab, KREdit& e, std::function<void()> pressed)
{
    if (e.IsCreated())
        return;
    e.SetCaretImage(&HudImage(HudCaret));
    build(e, HudEditBox, true, f);
    e.DisconnectPressed();
    e.DisconnectReleased();
    e.ConnectPressed(std::move(pressed));
    e.ConnectReleased([this] { OnEditReleased(); });
    tab.AddChild(&e, 12, 244);
}

void HudPanels::restoreChatPage(const HudFrame& f)
{
    if (build(*m_panelChatList, kNoImage, true, f)) {
        m_panelChatList->SetList(m_chat);
        m_panelChatList->SetMaxEntries(kPanelChatEntries);
        m_panelChatList->SetFont(m_fonts.arial20, 10);
        m_panelChatList->SetMargins(5, 0);
        m_panelChatList->SetTextWidth(245);
        m_panelChatList->SetTextHeight(165);
    }
    if (openTab(*m_chatTab, 0))
        m_chatTab->AddChild(m_panelChatList.get(), 14, 38);
    addPicture(f, *m_chatTab, *m_chatCaption, HudChatCaption, 34, 8);
    addButton(f, *m_chatTab, *m_chatTabTwitterButton, HudTwitterTab, 96, 0,
              [this](int x, int y) { return TabChatTwitterButton_OnClick(x, y); });
    addButton(f, *m_chatTab, *m_chatTabHotKeysButton, HudHotKeysTab, 191, 0,
              [this](int x, int y) { return TabChatHotKeysButton_OnClick(x, y); });
    addPicture(f, *m_chatTab, *m_chatInputBox, HudInputBox, 0, 232);
    addEdit(f, *m_chatTab, *m_chatEdit, [this] { OnChatEditPressed(); });
    addButton(f, *m_chatTab, *m_chatSendButton, HudChatButton, 192, 243, [this](int, int) {
        OnSendChatMsg();
        return true;
    });
}

void HudPanels::restoreTwitterPage(const HudFrame& f)
{
    if (build(*m_twitterList, kNoImage, true, f)) {
        m_twitterList->SetList(m_twitter);
        m_twitterList->SetMaxEntries(kPanelChatEntries);
        m_twitterList->SetFont(m_fonts.arial20, 10);
        m_twitterList->SetMargins(0, 0);
        m_twitterList->SetTextWidth(245);
        m_twitterList->SetTextHeight(165);
    }
    if (openTab(*m_twitterTab, 1))
        m_twitterTab->AddChild(m_twitterList.get(), 14, 38);
    addButton(f, *m_twitterTab, *m_twitterTabChatButton, HudChatTab2, 1, 0,
              [this](int x, int y) { return TabTwitterChatButton_OnClick(x, y); });
    addButton(f, *m_twitterTab, *m_twitterTabHotKeysButton, HudHotKeysTab2, 191, 0,
              [this](int x, int y) { return TabTwitterHotKeysButton_OnClick(x, y); });
    addPicture(f, *m_twitterTab, *m_twitterCaption, HudTwitterCaption, 121, 8);
    addPicture(f, *m_twitterTab, *m_twitterInputBox, HudInputBox, 0, 232);
    addEdit(f, *m_twitterTab, *m_twitterEdit, [this] { OnTwitterEditPressed(); });
    addButton(f, *m_twitterTab, *m_tweetButton, HudTweetButton, 192, 243, [this](int, int) {
        OnSendTwitterMsg();
        return true;
    });
    if (build(*m_twitterLoginNotice, kNoImage, true, f)) {
        m_twitterLoginNotice->ClearText();
        m_twitterLoginNotice->AddText("You are not logged in to Twitter.", 0, 0, m_fonts.arial25, 13, kPanelRed);
        m_twitterLoginNotice->AddText("To login, go to the Promote tab in ", 0, 20, m_fonts.arial25, 13, kPanelRed);
        m_twitterLoginNotice->AddText("Strevix main dialog box.", 0, 40, m_fonts.arial25, 13, kPanelRed);
        m_twitterTab->AddChild(m_twitterLoginNotice.get(), 15, 40);
    }
}

void HudPanels::restoreHotKeysPage(const HudFrame& f)
{
    openTab(*m_hotKeysTab, 2);
    addButton(f, *m_hotKeysTab, *m_hotKeysTabChatButton, HudChatTab, 1, 0,
              [this](int x, int y) { return TabHotKeysChatButton_OnClick(x, y); });
    addButton(f, *m_hotKeysTab, *m_hotKeysTabTwitterButton, HudTwitterTab2, 96, 0,
              [this](int x, int y) { return TabHotKeysTwitterButton_OnClick(x, y); });
    addPicture(f, *m_hotKeysTab, *m_hotKeysCaption, HudHotKeysCaption, 216, 8);
    addPicture(f, *m_hotKeysTab, *m_mainControlsCaption, HudMainControlsCaption, 18, 45);
    addPicture(f, *m_hotKeysTab, *m_cameraModesCaption, HudCameraModesCaption, 18, 154);
    if (build(*m_mainHotKeys, kNoImage, true, f))
        m_hotKeysTab->AddChild(m_mainHotKeys.get(), 18, 68);
    if (build(*m_modesHotKeys, kNoImage, true, f))
        m_hotKeysTab->AddChild(m_modesHotKeys.get(), 18, 177);
}

void HudPanels::DrawCursor(int x, int y)
{
    if (m_cursor->IsCreated())
        m_cursor->Draw(x, y);
}

void HudPanels::updateNumbers(const HudFrame& f, KRTimerWidget& timer, KRScoreboardInfoWidget& rate,
                              KRScoreboardInfoWidget& fps, KRScoreboardInfoWidget& cpu)
{
    char seconds[64] = "0.0";
    if (f.recordStateView && f.stopwatchRunning)
        std::snprintf(seconds, sizeof seconds, "%.17g", f.stopwatchSeconds);
    timer.ClearText();
    timer.AddText(seconds, 0, 0, m_fonts.digital, 23, f.liveColour);
    rate.ClearText();
    rate.AddText(f.rateText.c_str(), 0, 0, m_fonts.digital, 12, f.liveColour);
    fps.ClearText();
    fps.AddText(f.statisticsText.c_str(), 0, 0, m_fonts.digital, 12, f.liveColour);
    cpu.ClearText();
    cpu.AddText(std::to_string(f.cpuPercent).c_str(), 0, 0, m_fonts.digital, 12, f.liveColour);
}

void HudPanels::DrawHUDPanels(const HudFrame& f, int x, int y)
{
    followTexts(f);
    m_mainPanel->SetCurrentPage(f.recordStateView ? 2 : 1);
    if (!f.channelName.empty())
        m_channelTitle->AddText(f.channelName.c_str(), 0, 0, m_fonts.verdana, 7, kPanelWhite);
    updateNumbers(f, *m_timer, *m_rateValue, *m_fpsValue, *m_cpuValue);
    // A hot key changed in the studio shows at once.
    for (int i = 0; i < 8; ++i) {
        const HotKeyLine& line = kHotKeyLines[i];
        if (m_hotKeyLines[i]->IsCreated())
            m_hotKeyLines[i]->AddText((word(line.label) + keyText(f, line.hotKey)).c_str(), 0, 0, m_fonts.verdana, 7,
                                      line.colour);
    }
    UpdateStatusBar(false, f.warningCode);
    m_mainPanel->Draw(x, y);
    const KRImage* panelImage = m_mainPanel->GetImage();
    const int below = panelImage ? static_cast<int>(panelImage->height) + 10 : 10;
    m_chatList->Draw(x, y + m_api.ySign * below);
}

void HudPanels::DrawInteractiveHUD(const HudFrame& f, int x, int y, int& hudMode)
{
    m_hudMode = &hudMode;
    followTexts(f);
    m_twitterLoggedIn = f.twitterLoggedIn;
    m_tabs->SetIndex(hudMode);
    m_panel->SetCurrentPage(f.recordStateView ? 2 : 1);
    if (!f.channelName.empty())
        m_panelChannelTitle->AddText(f.channelName.c_str(), 0, 0, m_fonts.verdana, 8, kPanelWhite);
    updateNumbers(f, *m_panelTimer, *m_panelRateValue, *m_panelFpsValue, *m_panelCpuValue);
    if (hudMode == 2) {
        m_mainHotKeys->ClearText();
        m_modesHotKeys->ClearText();
        const int font = m_fonts.arial20;
        using Row = KRHotKeysWidget::Row;
        struct Line {
            KRHotKeysWidget* page;
            Row row;
            HudTextId caption;
            int key;
        } const lines[] = {
            f.recording ? Line {m_mainHotKeys.get(), Row::Stop, HudTextStopCaption, KeyStop}
                        : Line {m_mainHotKeys.get(), Row::Start, HudTextStartCaption, KeyStart},
            {m_mainHotKeys.get(), Row::HideHud, HudTextHideHudCaption, KeyHide},
            {m_mainHotKeys.get(), Row::Interactive, HudTextInteractiveCaption, KeyInteractive},
            {m_mainHotKeys.get(), Row::SwitchHud, HudTextSwitchHudCaption, KeySwitch},
            {m_modesHotKeys.get(), Row::CamOnly, HudTextCamOnlyCaption, KeyCamOnly},
            {m_modesHotKeys.get(), Row::GameOnly, HudTextGameOnlyCaption, KeyGameOnly},
            {m_modesHotKeys.get(), Row::Mix2D, HudText2DMixCaption, Key2DMix},
            {m_modesHotKeys.get(), Row::Mix3D, HudText3DMixCaption, Key3DMix},
        };
        for (const Line& line : lines)
            line.page->SetLabel(line.row, word(line.caption), keyText(f, line.key).c_str(), font);
    }
    auto typed = [&](KREdit& e) {
        e.ClearText();
        e.AddText(f.typedText.c_str(), 10, 8, m_fonts.arial25, 16, 0xFF000000u);
    };
    if (hudMode == 0) {
        if (!m_chatEdit->IsPressed())
            m_chatEdit->OnPress();
        typed(*m_chatEdit);
    }
    if (hudMode == 1) {
        m_twitterLoginNotice->SetVisible(!f.twitterLoggedIn);
        m_twitterList->SetVisible(f.twitterLoggedIn);
        if (f.twitterLoggedIn && !m_twitterEdit->IsPressed())
            m_twitterEdit->OnPress();
        typed(*m_twitterEdit);
    }
    UpdateStatusBar(true, f.warningCode);
    m_gui.SetWidgetPosition(m_panel.get(), x, y);
    m_gui.Draw();
}

void HudPanels::UpdateStatusBar(bool panel, int warningCode)
{
    KRStatusInfoBarWidget& bar = panel ? *m_panelStatusBar : *m_statusBar;
    if (!bar.IsCreated() || warningCode < 0 || warningCode > 10)
        return;
    const WarningLine& w = kWarnings[warningCode];
    bar.ClearText();
    bar.AddText(word(w.text), 0, 0, m_fonts.myriad, 11, w.colour);
    bar.SetStatus(w.status);
}

void HudPanels::ShowStatusPanel(bool show, const std::string& statusText, int statusCode)
{
    if (!show)
        return;
    const KRImage& image = HudImage(HudWarningPanel);
    m_warningPanel->ClearText();
    m_warningPanel->AddTextEx(statusText.c_str(), 12, 31, m_fonts.verdana, 9, kPanelRed, true, 0, 0,
                              static_cast<int>(image.width) - 50, static_cast<int>(image.height) - 5);
    const char* title = word(statusCode != 0 ? HudTextStatusMessage : HudTextError);
    m_warningPanel->AddText(title, 32, 9, m_fonts.verdana, 9, kPanelWhite);
    // The same two lines on the indicator's message panel, clipped to its own picture.
    const KRImage& small = HudImage(HudBlackPanel);
    m_messagePanel->ClearText();
    m_messagePanel->AddTextEx(statusText.c_str(), 12, 31, m_fonts.verdana, 9, kPanelRed, true, 0, 0,
                              static_cast<int>(small.width) - 50, static_cast<int>(small.height) - 5);
    m_messagePanel->AddText(title, 32, 9, m_fonts.verdana, 9, kPanelWhite);
}

long HudPanels::RestoreIndicatorDeviceObjects(const HudFrame& f)
{
    build(*m_indicatorIdleIcon, HudGreenUpButton, false, f);
    build(*m_indicatorLiveIcon, HudRedUpButton, false, f);
    // The indicator's labels are given their colour on every frame (the text colour, red for a
    // status): the HUD's text colour may not stand over it.
    for (KRTextBlock* label : {m_indicatorStartText.get(), m_indicatorHudText.get()})
        if (build(*label, kNoImage, true, f))
            label->ResetTextColor();
    build(*m_logoPanel, HudSmallLogoPanel, true, f);
    build(*m_liveLogoPanel, HudSmallLivePanel, true, f);
    build(*m_messagePanel, HudBlackPanel, true, f);
    if (build(*m_messageIcon, HudSmallWarning, false, f))
        m_messagePanel->AddChild(m_messageIcon.get(), 12, 9);
    return KR_OK;
}

bool HudPanels::indicatorBuilt() const
{
    const KRWidgetX* const widgets[] = {m_indicatorIdleIcon.get(), m_indicatorLiveIcon.get(),
                                        m_indicatorStartText.get(), m_indicatorHudText.get(),
                                        m_logoPanel.get(),         m_liveLogoPanel.get(),
                                        m_messagePanel.get(),      m_messageIcon.get()};
    return std::all_of(std::begin(widgets), std::end(widgets), [](const KRWidgetX* w) { return w->IsCreated(); });
}

void HudPanels::DrawIndicatorIcon(const HudFrame& f, int x, int y, const LabelPlace& labelAt, bool statusShown,
                                  const std::string& statusText, int clientWidth, int clientHeight)
{
    takeTexts(f);
    int lx = x, ly = y;
    if (statusShown) {
        m_indicatorLiveIcon->Draw(x, y);
        labelAt(statusText.c_str(), lx, ly);
        // A long status wraps inside the client area, right of the label's start.
        m_text.EnableWrap(true);
        m_text.SetClipRect(static_cast<uint32_t>(lx), static_cast<uint32_t>(ly),
                           static_cast<uint32_t>(std::max(clientWidth - lx, 0)),
                           static_cast<uint32_t>(std::max(clientHeight - ly, 0)));
        m_indicatorHudText->AddText(statusText.c_str(), 0, 0, m_fonts.verdana, 10, kPanelRed);
        m_indicatorHudText->SetColor(kPanelRed);
        m_indicatorHudText->Draw(lx, ly);
        m_text.EnableWrap(false);
        m_text.SetClipRect(0, 0, 0, 0);
        return;
    }
    const std::string start = word(HudTextStartLabel) + keyText(f, KeyStart),
                      show = word(HudTextShowHudLabel) + keyText(f, KeyHide);
    m_indicatorStartText->AddText(start.c_str(), 0, 0, m_fonts.verdana, 10, kPanelRed);
    m_indicatorHudText->AddText(show.c_str(), 0, 0, m_fonts.verdana, 10, kPanelRed);
    KRWidgetX& icon = f.recording ? *m_indicatorLiveIcon : *m_indicatorIdleIcon;
    KRTextBlock& label = f.recording ? *m_indicatorHudText : *m_indicatorStartText;
    icon.Draw(x, y);
    labelAt(label.GetText(), lx, ly);
    label.SetColor(f.liveColour);
    label.Draw(lx, ly);
}

void HudPanels::DrawHudIcon(const HudFrame& f, int x, int y, bool statusShown, int statusX, int statusY)
{
    if (statusShown) {
        m_messagePanel->Draw(statusX, statusY);
        return;
    }
    takeTexts(f);
    KRWidgetX& panel = f.recording ? *m_liveLogoPanel : *m_logoPanel;
    const std::string text = f.recording ? word(HudTextShowHudLabel) + keyText(f, KeyHide)
                                         : word(HudTextStartLabel) + keyText(f, KeyStart);
    panel.ClearText();
    const KRImage* image = panel.GetImage();
    const int half = image ? static_cast<int>(image->width) / 2 : 0;
    const int w = static_cast<int>(m_text.GetTextWidth(text.c_str(), m_fonts.arial20, 12));
    panel.AddText(text.c_str(), half - w / 2, 41, m_fonts.arial20, 10,
                  f.textColourCode != 0 ? f.textColour : kPanelWhite);
    panel.Draw(x, y);
}

void HudPanels::UpdateHotKeyPanel(int textColourCode, uint32_t textColour)
{
    for (KRWidget* w : {static_cast<KRWidget*>(m_mainPanel.get()), static_cast<KRWidget*>(m_chatList.get()),
                        static_cast<KRWidget*>(m_warningPanel.get()), static_cast<KRWidget*>(m_panel.get())}) {
        if (textColourCode == 0)
            w->ResetTextColor();
        else
            w->SetTextColor(textColour);
    }
}

void HudPanels::ReleaseAll()
{
    for (const auto& widget : m_all)
        if (widget->IsCreated())
            widget->ReleaseDeviceObjects();
}

void HudPanels::setTabMode(int mode, const char* name)
{
    if (m_hudMode)
        *m_hudMode = mode;
    if (m_seams.log)
        m_seams.log(name);
}

bool HudPanels::TabChatTwitterButton_OnClick(int, int)
{
    setTabMode(1, "TabChatTwitterButton_OnClick");
    m_chatEdit->OnRelease();
    if (m_twitterLoggedIn)
        m_twitterEdit->OnPress();
    return true;
}

bool HudPanels::TabChatHotKeysButton_OnClick(int, int)
{
    setTabMode(2, "TabChatHotKeysButton_OnClick");
    m_chatEdit->OnRelease();
    return true;
}

bool HudPanels::TabTwitterChatButton_OnClick(int, int)
{
    setTabMode(0, "TabTwitterChatButton_OnClick");
    m_twitterEdit->OnRelease();
    m_chatEdit->OnPress();
    return true;
}

bool HudPanels::TabTwitterHotKeysButton_OnClick(int, int)
{
    setTabMode(2, "TabTwitterHotKeysButton_OnClick");
    m_twitterEdit->OnRelease();
    return true;
}

bool HudPanels::TabHotKeysChatButton_OnClick(int, int)
{
    setTabMode(0, "TabHotKeysChatButton_OnClick");
    m_chatEdit->OnPress();
    return true;
}

bool HudPanels::TabHotKeysTwitterButton_OnClick(int, int)
{
    setTabMode(1, "TabHotKeysTwitterButton_OnClick");
    if (m_twitterLoggedIn)
        m_twitterEdit->OnPress();
    return true;
}

void HudPanels::OnChatEditPressed()
{
    if (m_seams.keyboard)
        m_seams.keyboard(0, true);
}

void HudPanels::OnTwitterEditPressed()
{
    if (m_seams.keyboard)
        m_seams.keyboard(1, true);
}

void HudPanels::OnEditReleased()
{
    if (m_seams.clearTyped)
        m_seams.clearTyped();
    if (m_seams.keyboard)
        m_seams.keyboard(2, false);
}

void HudPanels::releaseEdits()
{
    m_chatEdit->OnRelease();
    m_twitterEdit->OnRelease();
}

void HudPanels::OnSendChatMsg()
{
    const std::string text = m_chatEdit->GetText();
    if (!text.empty() && m_seams.send)
        m_seams.send(text, false);
}

void HudPanels::OnSendTwitterMsg()
{
    const std::string text = m_twitterEdit->GetText();
    if (!text.empty() && m_seams.send)
        m_seams.send(text, true);
}
