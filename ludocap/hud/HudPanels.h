#pragma once
// What the in-game HUD shows and does, for every graphics API alike: the main HUD (status,
// statistics, channel, hot-key list and the recent chat below it) and the interactive panel
// (the same status part over three tab pages: chat, Twitter and hot keys), their build passes,
// their per-frame updaters and their click and focus handlers. The widgets come from the
// API's widget base (KRApi); everything the updaters show is handed in each frame.
#include "ludocap/core/HudTexts.h"
#include "ludocap/hud/KRWidgets.h"

#include <functional>
#include <memory>
#include <string>

// The six fonts every HUD asks its renderer for, by their ids in that renderer.
struct HudFonts {
    int verdana = 0;
    int tahoma = 0;
    int arial20 = 0;
    int arial25 = 0;
    int digital = 0;
    int myriad = 0;
};

// What one frame of the HUD shows.
struct HudFrame {
    bool recordStateView = false; // the studio's broadcast is on
    bool recording = false;       // the agent records
    bool stopwatchRunning = false;
    double stopwatchSeconds = 0.0;
    std::string rateText = "0";
    std::string statisticsText = "0";
    int cpuPercent = 0;
    std::string channelName; // empty: none yet
    int warningCode = 0;
    int textColourCode = 0;
    uint32_t textColour = 0xFF00FF00u;
    uint32_t liveColour = 0xFF00FF00u; // the colour of the numbers (red while live with code 0)
    std::function<std::string(int hotKey)> hotKeyText;
    std::string typedText;
    bool twitterLoggedIn = false;
    const ludocap::HudTexts* texts = nullptr; // the HUD's own words; null: English
};

// The boxes the two presentations take, for the scale they are drawn at: the main HUD (the
// main panel and, 10 pixels below it, the chat list) and the interactive panel.
struct HudBox {
    int width;
    int height;
};
inline constexpr HudBox kMainHudBox {280, 224 + 10 + 180};
inline constexpr HudBox kInteractiveHudBox {287, 473};
// The scale at which a HUD of that box, placed with the placement's margins (8 pixels at the
// sides, 8 above and 25 below), lies inside a client area of that size: 1 where it fits as it
// is, less in a smaller one. The HUD is then laid out in a client area of the size divided by
// it, and drawn scaled by it.
float hudScaleFor(const HudBox& box, int clientWidth, int clientHeight);

class CKestruneGraphX;
// What the next HUD frame of a back end shows, from the settings block and its channel.
HudFrame hudFrameOf(const CKestruneGraphX& graphx);
class HudPanels;
// A back end's indicator for one frame while the HUD is hidden, its device objects built first:
// in games with interactive mode the logo panel at the small panel position (the status panel at
// the HUD panel position while a status is shown), else the round icon at the indicator position
// with its label where the back end's GetIndicatorTextPos puts it, a status wrapped within the
// client area. The label is in the first text colour, in the second while recording with colour
// code 0.
void drawIndicatorOf(CKestruneGraphX& graphx, HudPanels& panels, int clientWidth, int clientHeight);
// Makes the six fonts in their order on a renderer set up for its device; a font that cannot
// be made is logged (with who) and draws nothing.
void addHudFonts(KRText& text, HudFonts& fonts, int& objectCount, const char* who);

class HudPanels {
public:
    struct Seams {
        // The typed text of the chat edit box (twitter false) or the Twitter one, to be sent.
        std::function<void(const std::string& text, bool twitter)> send;
        // Where typed keys go: 0 chat, 1 Twitter, 2 nowhere; and whether the HUD has the keyboard.
        std::function<void(int capture, bool focus)> keyboard;
        std::function<void()> clearTyped;
        std::function<void(const char* line)> log;
    };
    static constexpr int kMainChatEntries = 9;
    static constexpr int kPanelChatEntries = 10;

    HudPanels(const KRApi& api, KRText& text, const HudFonts& fonts, GuiManager& gui, Seams seams);

    void setLists(std::deque<ludocap::ChatEntry>* chat, std::deque<ludocap::TwitterEntry>* twitter);

    // The build passes: each builds only what is not built yet.
    long RestoreHUDDeviceObjects(const HudFrame& frame);
    long RestoreChatPanelDeviceObjects(const HudFrame& frame);
    // The per-frame updaters, drawing at the status panel or HUD panel position.
    void DrawHUDPanels(const HudFrame& frame, int x, int y);
    void DrawInteractiveHUD(const HudFrame& frame, int x, int y, int& hudMode);
    void DrawWarningPanel(int x, int y) { m_warningPanel->Draw(x, y); }
    // The HUD's own mouse cursor, its top-left corner at (x, y).
    void DrawCursor(int x, int y);

    // The indicator, while the HUD is hidden: its round icons and their labels, the small logo
    // panels of games with interactive mode, and the status message panel. Builds only what is
    // not built yet.
    long RestoreIndicatorDeviceObjects(const HudFrame& frame);
    // Every widget of the indicator is built.
    bool indicatorBuilt() const;
    // Where a label of that text (Verdana, size 10) stands beside the indicator icon.
    using LabelPlace = std::function<void(const char* text, int& x, int& y)>;
    // Games without interactive mode: the round icon at (x, y) and its label; with a status shown,
    // the status text beside it, wrapped within the client area.
    void DrawIndicatorIcon(const HudFrame& frame, int x, int y, const LabelPlace& labelAt, bool statusShown,
                           const std::string& statusText, int clientWidth, int clientHeight);
    // Games with interactive mode: the logo panel with its hot-key line at (x, y), or, with a
    // status shown, the status message panel at (statusX, statusY).
    void DrawHudIcon(const HudFrame& frame, int x, int y, bool statusShown, int statusX, int statusY);
    void UpdateStatusBar(bool panel, int warningCode);
    void ShowStatusPanel(bool show, const std::string& statusText, int statusCode);
    void UpdateHotKeyPanel(int textColourCode, uint32_t textColour);
    // Gives back every device object; the next build pass makes them again.
    void ReleaseAll();

    // The click handlers of the tab buttons, by the page they lead to.
    bool TabChatTwitterButton_OnClick(int, int);
    bool TabChatHotKeysButton_OnClick(int, int);
    bool TabTwitterChatButton_OnClick(int, int);
    bool TabTwitterHotKeysButton_OnClick(int, int);
    bool TabHotKeysChatButton_OnClick(int, int);
    bool TabHotKeysTwitterButton_OnClick(int, int);
    void OnChatEditPressed();
    void OnTwitterEditPressed();
    void OnEditReleased();
    void OnSendChatMsg();
    void OnSendTwitterMsg();
    void releaseEdits();

    int hudMode() const { return m_hudMode ? *m_hudMode : 0; }
    KRWidgetX& mainPanel() { return *m_mainPanel; }
    KRWidgetX& panel() { return *m_panel; }
    KRWidgetX& warningPanel() { return *m_warningPanel; }
    KRStatusInfoBarWidget& statusBar() { return *m_statusBar; }
    KRStatusInfoBarWidget& panelStatusBar() { return *m_panelStatusBar; }
    KRTimerWidget& timer() { return *m_timer; }
    KRChatWidget& chatList() { return *m_chatList; }
    KREdit& chatEdit() { return *m_chatEdit; }
    KREdit& twitterEdit() { return *m_twitterEdit; }
    KRTabControl& tabs() { return *m_tabs; }
    KRWidgetX& twitterLoginNotice() { return *m_twitterLoginNotice; }
    KRHotKeysWidget& mainHotKeys() { return *m_mainHotKeys; }
    // Every widget the panels made, in the order made.
    const std::vector<std::shared_ptr<KRWidgetX>>& widgets() const { return m_all; }

private:
    // The words of the frame (English when it has none) for what is drawn from now on.
    void takeTexts(const HudFrame& frame);
    const char* word(ludocap::HudTextId id) const;
    // The titles and labels built once, in the words taken last.
    void showFixedTexts();
    // Takes the frame's words, and shows them in the fixed texts when they changed.
    void followTexts(const HudFrame& frame);
    template <class W>
    std::shared_ptr<W> make();
    std::shared_ptr<KRTextBlock> makeLabel();
    // Builds a widget once: image, device objects, renderer and the text colour.
    bool build(KRWidgetX& widget, int image, bool carriesText, const HudFrame& frame);
    void fixedText(KRWidgetX& widget, const char* text, int font, int size, uint32_t colour);
    void updateNumbers(const HudFrame& frame, KRTimerWidget& timer, KRScoreboardInfoWidget& rate,
                       KRScoreboardInfoWidget& fps, KRScoreboardInfoWidget& cpu);
    void setTabMode(int mode, const char* name);
    // The chat panel's parts, made once each: the frame (stats box, status bar, channel title,
    // tab strip), then each page with its tab buttons, captions and input.
    void restoreChatPanelFrame(const HudFrame& frame);
    void restoreChatPage(const HudFrame& frame);
    void restoreTwitterPage(const HudFrame& frame);
    void restoreHotKeysPage(const HudFrame& frame);
    // A page's tab in the strip, made once: true when it was made now.
    bool openTab(KRTab& tab, int index);
    // A page's button (its click handler replaced), picture and text input.
    void addButton(const HudFrame& frame, KRTab& tab, KRButton& button, int image, int x, int y,
                   std::function<bool(int, int)> handler);
    void addPicture(const HudFrame& frame, KRTab& tab, KRWidgetX& widget, int image, int x, int y);
    void addEdit(const HudFrame& frame, KRTab& tab, KREdit& edit, std::function<void()> pressed);

    const KRApi& m_api;
    KRText& m_text;
    const HudFonts& m_fonts;
    GuiManager& m_gui;
    Seams m_seams;
    std::deque<ludocap::ChatEntry>* m_chat = nullptr;
    std::deque<ludocap::TwitterEntry>* m_twitter = nullptr;
    int* m_hudMode = nullptr;
    bool m_twitterLoggedIn = false;
    const ludocap::HudTexts* m_texts = nullptr;
    unsigned m_textsRevision = 0;
    std::vector<std::shared_ptr<KRWidgetX>> m_all;

    // The main HUD.
    std::shared_ptr<KRWidgetX> m_mainPanel, m_statsBox, m_liveDot, m_idleDot, m_warningPanel;
    std::shared_ptr<KRStatusInfoBarWidget> m_statusBar;
    std::shared_ptr<KRTimerWidget> m_timer;
    std::shared_ptr<KRScoreboardInfoWidget> m_rateValue, m_fpsValue, m_cpuValue;
    std::shared_ptr<KRTextBlock> m_rateLabel, m_fpsLabel, m_cpuLabel, m_mainControlsTitle, m_cameraModesTitle;
    std::shared_ptr<KRChannelWidget> m_channelTitle;
    std::shared_ptr<KRTextBlock> m_hotKeyLines[8];
    std::shared_ptr<KRChatWidget> m_chatList;
    // The interactive panel.
    std::shared_ptr<KRWidgetX> m_panel, m_panelStatsBox, m_panelIdleDot, m_panelLiveDot, m_panelSeparator;
    std::shared_ptr<KRStatusInfoBarWidget> m_panelStatusBar;
    std::shared_ptr<KRTimerWidget> m_panelTimer;
    std::shared_ptr<KRScoreboardInfoWidget> m_panelRateValue, m_panelFpsValue, m_panelCpuValue;
    std::shared_ptr<KRTextBlock> m_panelRateLabel, m_panelFpsLabel, m_panelCpuLabel;
    std::shared_ptr<KRChannelWidget> m_panelChannelTitle;
    std::shared_ptr<KRTabControl> m_tabs;
    std::shared_ptr<KRTab> m_chatTab, m_twitterTab, m_hotKeysTab;
    std::shared_ptr<KRChatWidget> m_panelChatList;
    std::shared_ptr<KRWidgetX> m_chatCaption, m_chatInputBox;
    std::shared_ptr<KRButton> m_chatTabTwitterButton, m_chatTabHotKeysButton, m_chatSendButton;
    std::shared_ptr<KREdit> m_chatEdit;
    std::shared_ptr<KRTwitterWidget> m_twitterList;
    std::shared_ptr<KRButton> m_twitterTabChatButton, m_twitterTabHotKeysButton, m_tweetButton;
    std::shared_ptr<KRWidgetX> m_twitterCaption, m_twitterInputBox, m_twitterLoginNotice;
    std::shared_ptr<KREdit> m_twitterEdit;
    std::shared_ptr<KRButton> m_hotKeysTabChatButton, m_hotKeysTabTwitterButton;
    std::shared_ptr<KRWidgetX> m_hotKeysCaption, m_mainControlsCaption, m_cameraModesCaption;
    std::shared_ptr<KRHotKeysWidget> m_mainHotKeys, m_modesHotKeys;
    int m_sendConnected = 0;
    std::shared_ptr<KRWidgetX> m_cursor;
    // The indicator.
    std::shared_ptr<KRWidgetX> m_indicatorIdleIcon, m_indicatorLiveIcon;
    std::shared_ptr<KRTextBlock> m_indicatorStartText, m_indicatorHudText;
    std::shared_ptr<KRWidgetX> m_logoPanel, m_liveLogoPanel, m_messagePanel, m_messageIcon;
};

// The seams of a back end's panels inside a game: typed keys go where the shared block says,
// the typed text is the keyboard hook's, lines go to the agent's log; sending is the back end's.
HudPanels::Seams agentHudSeams(std::function<void(const std::string& text, bool twitter)> send);
// Where a back end puts the indicator's label: the point its GetIndicatorTextPos gives for the
// text at size 10.
HudPanels::LabelPlace indicatorLabelPlace(CKestruneGraphX& graphx);
