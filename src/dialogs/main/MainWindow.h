#pragma once
// The main panel: four tabs (Broadcast, Chat, Promote, Player), the GO LIVE button, the source
// buttons, the channel, quality and video-source selectors, the two web views of the service's
// pages and the tray icon with its menu. The window is passive: its controller connects the
// widgets, installs the handlers and drives every state change. The window builds its layout,
// switches the tabs' widget sets, keeps its separate windows (the web views and the video-source
// list) glued to it, and runs the application page's scripts.
#include "ui/kit/TopLevelWindow.h"

#include <QPixmap>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <vector>

class Button;
class ComboBox;
class EmbeddedButton;
class GroupBox;
class HandledEvent;
class Menu;
class MenuAction;
class QComboBoxRightIcon;
class QtExtObject;
class WebView;

class MainWindow : public TopLevelWindow {
    Q_OBJECT
public:
    static constexpr char kIdleTitle[] = "Zelmora Strevix";
    static constexpr char kLiveTitle[] = "Strevix Main Panel";
    static constexpr char kIdleTrayIcon[] = ":/res/transp/mds.png";
    static constexpr char kTrayOnIcon[] = ":/res/transp/strevix-icon-mac-menubar-on.png";
    static constexpr char kTrayOffIcon[] = ":/res/transp/strevix-icon-mac-menubar-off.png";

    enum Tab : int { NoTab = 0, BroadcastTab = 1, ChatTab = 2, PromoteTab = 3, PlayerTab = 4 };
    // The tray menu's items in menu order.
    enum TrayItem : int {
        TrayShow,
        TrayShowControlBar,
        TrayGoLive,
        TrayStop,
        TrayLogoff,
        TrayRefresh,
        TrayCrash,
        TrayOpenAtLogin,
        TrayExit,
        TrayItemCount
    };

    // serviceOrigin: the pages that may reach the page script object.
    MainWindow(QWidget* parent, const QUrl& serviceOrigin);
    ~MainWindow() override;

    QSize sizeHint() const override { return m_background.size(); }
    QRect dragArea() const override { return QRect(25, 0, width() - 50, 60); }

    // Widgets the controller connects.
    EmbeddedButton* tabButton(Tab tab) const;
    Button* goLiveButton() const { return m_goLive; }
    EmbeddedButton* cameraButton() const { return m_camera; }
    EmbeddedButton* screenButton() const { return m_screen; }
    EmbeddedButton* gameButton() const { return m_game; }
    // Shows the screen button, the game button or neither pressed (the camera alone airs).
    void showCaptureSource(bool screen, bool game);
    Button* preferencesButton() const { return m_preferences; }
    Button* inputSourceButton() const { return m_inputSource; }
    Button* closeButton() const { return m_close; }
    Button* minimizeButton() const { return m_minimize; }
    Button* starButton() const { return m_star; }
    Button* signOutButton() const { return m_signOut; }
    QComboBoxRightIcon* channelCombo() const { return m_channelCombo; }
    QComboBoxRightIcon* qualityCombo() const { return m_qualityCombo; }
    ComboBox* videoSourceCombo() const { return m_videoCombo; }
    WebView* adView() const { return m_adView; }
    WebView* mainView() const { return m_mainView; }
    QtExtObject* pageObject() const { return m_pageObject; }

    // Handlers (owned by the controller); a slot left empty is skipped.
    void setMinimizeChangedHandler(HandledEvent* h) { m_minimizeChanged = h; }
    // A close asked from outside the program (the window manager's close): the panel stays, and
    // the handler decides, as the panel's own close button does.
    void setCloseRequestedHandler(HandledEvent* h) { m_closeRequested = h; }
    void setAdLinkHandler(HandledEvent* h) { m_adLinkHandler = h; }
    void setMainLinkHandler(HandledEvent* h) { m_mainLinkHandler = h; }
    void setDownloadFinishedHandler(HandledEvent* h) { m_downloadFinishedHandler = h; }
    QString lastAdLink() const { return m_lastAdLink; }
    QString lastMainLink() const { return m_lastMainLink; }

    // Tabs.
    int currentTab() const { return m_currentTab; }
    void setCurrentTab(int tab);
    void updatePageView();
    const std::vector<QWidget*>& tabWidgets(Tab tab) const { return m_tabLists[tab]; }

    // Page scripts of the application page, answered asynchronously (see PageScripts.h).
    void sendChatMessage(const QString& text, std::function<void(const QString&)> done);
    void sendTwitterMessage(const QString& text);
    void chatLogin(const QString& userName, const QString& password);
    void isTwitterLoggedIn(std::function<void(bool)> done);
    void isFlashAppReady(std::function<void(bool)> done);
    // Flash does not exist here: the notice says the feature is not available.
    void showFlashNotice(bool live);
    void showFlashNoticeIfMissing(bool live);
    void setLive(bool live) { m_live = live; }

    // Tray.
    void initTrayIcon();
    void showTrayIcon();
    void hideTrayIcon();
    void setTrayIcon(const QString& resourcePath);
    QString trayIconPath() const { return m_trayIconPath; }
    void setTrayToolTip(const QString& text);
    QString trayToolTip() const;
    bool trayIconShown() const;
    void setLiveMenuState(bool live);
    void setTrayMenuEnabled(bool enabled, bool live);
    Menu* trayMenu() const { return m_trayMenu; }
    MenuAction* trayItem(TrayItem item) const { return m_trayItems[item]; }

    // Places the separate windows on the panel, where it is on the screen.
    void placeSeparateWindows();

public slots:
    void mainWindowLoadFinished(bool ok);
    void mainWindowLoadStarted() {}
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void onAdLinkClicked(const QUrl& url);
    void onMainLinkClicked(const QUrl& url);
    void downloadFinished();
    void installerErrorSlot(QProcess::ProcessError error);
    void installerFinishedSlot(int exitCode, QProcess::ExitStatus exitStatus);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public:
    void setVisible(bool visible) override;

protected:

private:
    void stackSeparateWindows();
    void buildButtons();
    void buildWebViews(const QUrl& serviceOrigin);
    void buildCombos();
    void showTabWidgets(int tab, bool show);
    std::vector<QWidget*> separateWindows() const;

    QPixmap m_background;
    int m_currentTab = NoTab;
    bool m_live = false;
    QString m_lastAdLink;
    QString m_lastMainLink;
    HandledEvent* m_minimizeChanged = nullptr;
    HandledEvent* m_closeRequested = nullptr;
    HandledEvent* m_adLinkHandler = nullptr;
    HandledEvent* m_mainLinkHandler = nullptr;
    HandledEvent* m_downloadFinishedHandler = nullptr;

    EmbeddedButton* m_tabs[5] = {};
    Button* m_goLive = nullptr;
    EmbeddedButton* m_camera = nullptr;
    EmbeddedButton* m_screen = nullptr;
    EmbeddedButton* m_game = nullptr;
    Button* m_preferences = nullptr;
    Button* m_inputSource = nullptr;
    Button* m_close = nullptr;
    Button* m_minimize = nullptr;
    Button* m_star = nullptr;
    Button* m_signOut = nullptr;
    QComboBoxRightIcon* m_channelCombo = nullptr;
    QComboBoxRightIcon* m_qualityCombo = nullptr;
    ComboBox* m_videoCombo = nullptr; // its own tool window, owned here
    WebView* m_adView = nullptr;      // its own tool window, owned here
    WebView* m_mainView = nullptr;    // its own tool window, owned here
    QtExtObject* m_pageObject = nullptr;
    GroupBox* m_tabGroup = nullptr;
    GroupBox* m_sourceGroup = nullptr;
    std::vector<QWidget*> m_tabLists[5];

    QSystemTrayIcon* m_tray = nullptr;
    Menu* m_trayMenu = nullptr;
    MenuAction* m_trayItems[TrayItemCount] = {};
    QString m_trayIconPath;
    QString m_trayToolTip;
};
