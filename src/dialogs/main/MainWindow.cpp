#include "dialogs/main/MainWindow.h"

#include "core/HandledEvent.h"
#include "core/Log.h"
#include "core/text/TextHelpers.h"
#include "dialogs/devices/ComboBoxDelegate.h"
#include "dialogs/main/PageScripts.h"
#include "dialogs/main/QtExtObject.h"
#include "ui/kit/Button.h"
#include "ui/kit/CertifiedBadge.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/GroupBox.h"
#include "ui/kit/Menu.h"
#include "ui/kit/StyledComboBoxes.h"
#include "ui/kit/TextStyle.h"
#include "ui/kit/WebView.h"
#include "ui/kit/WindowStacking.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCursor>
#include <QEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindowStateChangeEvent>

namespace {

constexpr char kTabPicture[] = ":/res/transp/button/TabCommon/common_tab.png";
constexpr char kHl[4][48] = {":/res/transp/button/button_hl/normal.png", ":/res/transp/button/button_hl/hight.png",
                             ":/res/transp/button/button_hl/pressed.png", ":/res/transp/button/button_hl/disabled.png"};

// The four state pictures of a button from its normal picture: _h, _p and _d before the
// extension; the disabled picture may be the normal one.
template <class B>
B* pictureButton(QWidget* parent, const QString& normal, bool disabledIsNormal = false)
{
    auto* button = new B(parent);
    QString base = normal;
    base.chop(4);
    const auto path = [&](const char* suffix) { return (base + suffix + ".png").toStdString(); };
    button->setImages(normal.toStdString(), path("_h"), path("_p"), disabledIsNormal ? normal.toStdString() : path("_d"));
    return button;
}

Button* hlButton(QWidget* parent, int x, int y, int w, int h)
{
    auto* button = new Button(parent);
    button->setImages(kHl[0], kHl[1], kHl[2], kHl[3]);
    button->setGeometryScaled(x, y, w, h);
    return button;
}

constexpr QPoint kAdViewAt(28, 432);
constexpr QSize kAdViewSize(340, 59);
constexpr QPoint kMainViewAt(28, 139);
constexpr QSize kMainViewSize(340, 350);
constexpr QPoint kVideoComboAt(34, 362);
constexpr QSize kVideoComboSize(329, 100);

// The separate windows of the panel's own (transients of it): a window manager keeps them over
// the panel and moves them to the front with it; the panel puts them on itself.
Qt::WindowFlags separateWindowFlags()
{
    return placedByProgram(Qt::Tool | Qt::FramelessWindowHint);
}

} // namespace

MainWindow::MainWindow(QWidget* parent, const QUrl& serviceOrigin) : TopLevelWindow(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    QImage background(":/res/transp/main_wnd/mainwnd_bg.png");
    {
        QPainter painter(&background);
        painter.drawImage(QPoint(37, 33), QImage(":/res/transp/CustomWindow/logo.png"));
    }
    m_background = QPixmap::fromImage(background);
    setGeometry(0, 0, m_background.width(), m_background.height());
    // Of one size: a tiling window manager floats it rather than stretching it over a tile.
    setFixedSize(m_background.size());
    createDesktopHandler()->fitWidget(this, nullptr);

    buildButtons();
    buildWebViews(serviceOrigin);
    buildCombos();
    // The separate windows, lowest first: the page view, the promotions box, the chooser.
    for (QWidget* own : {static_cast<QWidget*>(m_mainView), static_cast<QWidget*>(m_adView),
                         static_cast<QWidget*>(m_videoCombo)})
        keepAboveOwner(own, this);

    setWindowTitle(kIdleTitle);
    setWindowIconText(kIdleTitle);
    setWindowIcon(QIcon(kIdleTrayIcon));
}

MainWindow::~MainWindow()
{
    delete m_videoCombo;
    delete m_adView;
    delete m_mainView;
    delete m_tabGroup;
    delete m_sourceGroup;
}

void MainWindow::showCaptureSource(bool screen, bool game)
{
    // The pair is exclusive only while one of them is pressed: an exclusive group keeps its
    // pressed button pressed.
    m_sourceGroup->setExclusive(false);
    m_screen->setChecked(screen && !game);
    m_game->setChecked(game);
    m_sourceGroup->setExclusive(true);
}

void MainWindow::buildButtons()
{
    static const char* const kTabCaptions[] = {"", QT_TR_NOOP("BROADCAST"), QT_TR_NOOP("CHAT"), QT_TR_NOOP("PROMOTE"),
                                               QT_TR_NOOP("PLAYER")};
    m_tabGroup = new GroupBox();
    for (int tab = BroadcastTab; tab <= PlayerTab; ++tab) {
        auto* button = pictureButton<EmbeddedButton>(this, kTabPicture);
        button->move(27 + 85 * (tab - 1), 114);
        button->setCaptionStyles(tr(kTabCaptions[tab]), styleTabCaption, 0xFFAAAAAA, 0xFFAAAAAA, 0xFFFFFFFF,
                                 0xFF444444);
        m_tabGroup->addButton(button, tab);
        m_tabs[tab] = button;
    }

    m_goLive = pictureButton<Button>(this, ":/res/transp/main_wnd/live_screencast.png");
    m_goLive->move(103, 145);
    m_goLive->setCaption(tr("GO LIVE"), 0, 0, 120, 20, &styleGoLiveCaption);
    m_goLive->setToolTip(tr("Start live broadcast"));
    m_goLive->hide();
    m_tabLists[BroadcastTab].push_back(m_goLive);

    m_camera = pictureButton<EmbeddedButton>(this, ":/res/transp/button/camera/btn_camera.png");
    m_camera->move(40, 362);
    QFont small("Arial", 6);
    small.setBold(true);
    m_camera->setFont(small);
    m_camera->setTextColor(Qt::white);
    m_camera->setToolTip(tr("Capture camera"));
    m_camera->hide();

    m_sourceGroup = new GroupBox();
    m_screen = pictureButton<EmbeddedButton>(this, ":/res/transp/button/screen/btn_screen.png", true);
    m_screen->move(197, 397);
    m_screen->setToolTip(tr("Capture desktop"));
    m_game = pictureButton<EmbeddedButton>(this, ":/res/transp/button/game/btn_game.png", true);
    m_game->move(222, 397);
    m_game->setToolTip(tr("Capture game"));
    for (EmbeddedButton* b : {m_screen, m_game}) {
        b->hide();
        m_sourceGroup->addButton(b);
        m_tabLists[BroadcastTab].push_back(b);
    }

    m_preferences = hlButton(this, 255, 397, 107, 26);
    m_preferences->setCaptionWithIcon(tr("Preferences"), &styleIconButtonCaption, &styleIconButtonCaptionGrey,
                                      ":/res/transp/Icon/star_norm.png");
    m_preferences->setToolTip(tr("Preferences"));
    m_inputSource = hlButton(this, 255, 362, 107, 26);
    m_inputSource->setCaptionWithIcon(tr("Input Source"), &styleIconButtonCaption, &styleIconButtonCaptionGrey,
                                      ":/res/transp/Icon/input_norm.png", ":/res/transp/Icon/input_black.png");
    m_inputSource->setToolTip(tr("Input Source"));
    for (Button* b : {m_preferences, m_inputSource}) {
        b->hide();
        m_tabLists[BroadcastTab].push_back(b);
    }

    m_close = pictureButton<Button>(this, ":/res/transp/close.png");
    m_close->move(342, 37);
    m_minimize = pictureButton<Button>(this, ":/res/transp/minimize.png");
    m_minimize->move(320, 37);
    m_star = pictureButton<Button>(this, ":/res/transp/button/Star/star_btn.png");
    m_star->move(299, 37);
    m_star->setToolTip(tr("Preferences"));
    m_signOut = hlButton(this, 285, 73, 78, 26);
    m_signOut->setCaption(tr("SIGN OUT"), &styleSmallButtonCaption, &styleSmallButtonCaptionDisabled);
    m_signOut->setToolTip(tr("Sign out"));
}

void MainWindow::buildWebViews(const QUrl& serviceOrigin)
{
    const Qt::WindowFlags toolFlags = separateWindowFlags();
    m_adView = WebView::create(this);
    m_adView->setWindowFlags(toolFlags);
    m_adView->resize(kAdViewSize);
    m_adView->setDelegateLinks(true);
    connect(m_adView, &WebView::linkClicked, this, &MainWindow::onAdLinkClicked);

    m_mainView = WebView::create(this);
    m_mainView->setWindowFlags(toolFlags);
    m_mainView->resize(kMainViewSize);
    m_mainView->setDelegateLinks(true);
    connect(m_mainView, &WebView::linkClicked, this, &MainWindow::onMainLinkClicked);
    connect(m_mainView, &WebView::loadFinished, this, &MainWindow::mainWindowLoadFinished);
    connect(m_mainView, &WebView::loadStarted, this, &MainWindow::mainWindowLoadStarted);

    m_pageObject = new QtExtObject(this);
    connect(m_pageObject, &QtExtObject::OpenLinkInFlash, this, &MainWindow::onMainLinkClicked);
    m_pageObject->attachTo(m_mainView, serviceOrigin);
    m_tabLists[ChatTab].push_back(m_mainView);
    m_tabLists[PromoteTab].push_back(m_mainView);
    m_tabLists[PlayerTab].push_back(m_mainView);
}

void MainWindow::buildCombos()
{
    m_channelCombo = createBigComboBox(this, false);
    m_channelCombo->setGeometry(40, 73, 240, 26);
    m_channelCombo->setToolTip(tr("Channel list"));
    m_channelCombo->setMaxVisibleItems(18);
    m_channelCombo->hide();

    m_qualityCombo = createBigComboBox(this, false);
    m_qualityCombo->setGeometry(35, 397, 150, 26);
    m_qualityCombo->view()->setFixedWidth(440);
    m_qualityCombo->setMaxVisibleItems(12);
    // The closed combo may shorten the level's name; its tool tip keeps the whole row.
    connect(m_qualityCombo, &QComboBox::currentTextChanged, m_qualityCombo, &QWidget::setToolTip);
    m_qualityCombo->hide();
    m_tabLists[BroadcastTab].push_back(m_qualityCombo);

    m_videoCombo = new ComboBox(this);
    m_videoCombo->setWindowFlags(separateWindowFlags());
    m_videoCombo->setAttribute(Qt::WA_TranslucentBackground);
    m_videoCombo->setGeometry(34, 362, 120, 100);
    m_videoCombo->setFaceImages(":/res/transp/combo_box/combo_box_video_n.png",
                                ":/res/transp/combo_box/combo_box_video_h.png",
                                ":/res/transp/combo_box/combo_box_video_p.png",
                                ":/res/transp/combo_box/combo_box_video_d.png");
    m_videoCombo->setExtraButton(
        ":/res/transp/combo_box/combobox_buttondown.png", ":/res/transp/combo_box/combobox_buttondown_h.png",
        ":/res/transp/combo_box/combobox_buttondown_p.png", ":/res/transp/combo_box/combobox_buttondown.png", 10, 4,
        tr("Find out more about certified devices"));
    m_videoCombo->setListBackground(":/res/transp/combo_box/combo_box_bg2.png");
    // Skinned rows under the mouse and the choice, and the badge of a certified device.
    m_videoCombo->setItemDelegate(new ComboBoxDelegate(
        makeCertifiedBadge(false, studioText(QT_TRANSLATE_NOOP("GlobalCommander", "certified"))),
        makeCertifiedBadge(true, studioText(QT_TRANSLATE_NOOP("GlobalCommander", "certified"))), m_videoCombo));
    m_videoCombo->setScrollBarImages(
        ":/res/transp/scroll/v_small/scup.png", ":/res/transp/scroll/v_small/scup_h.png",
        ":/res/transp/scroll/v_small/scup_p.png", ":/res/transp/scroll/v_small/scup_d.png",
        ":/res/transp/scroll/v_small/scdwn.png", ":/res/transp/scroll/v_small/scdwn_h.png",
        ":/res/transp/scroll/v_small/scdwn_p.png", ":/res/transp/scroll/v_small/scdwn_d.png",
        ":/res/transp/scroll/v_small/scrub.png", ":/res/transp/scroll/v_small/scrub_h.png",
        ":/res/transp/scroll/v_small/scrub_p.png", ":/res/transp/scroll/v_small/scrub.png",
        ":/res/transp/scroll/v_small/scroll_small_groove.png");
    QFont face("Arial");
    face.setPixelSize(12);
    face.setBold(true);
    m_videoCombo->button()->setFont(face);
    m_videoCombo->button()->setTextColor(Qt::white);
    // The face's caption sits on a baseline 12 pixels under the centred text's top, clear of the
    // face's rounded left edge.
    m_videoCombo->button()->setTextOffset(QPoint(10, 12));
    m_videoCombo->setToolTip(tr("Video Source"));
    m_videoCombo->setFaceWidth(kVideoComboSize.width());
    m_videoCombo->showList(false);
    m_videoCombo->hide();
}

EmbeddedButton* MainWindow::tabButton(Tab tab) const
{
    return tab >= BroadcastTab && tab <= PlayerTab ? m_tabs[tab] : nullptr;
}

std::vector<QWidget*> MainWindow::separateWindows() const
{
    return {m_adView, m_mainView, m_videoCombo};
}

void MainWindow::placeSeparateWindows()
{
    // Where the panel's picture is on the screen now: the window manager may have put it
    // elsewhere than it was asked (and tells so with a move once it has mapped it).
    const QPoint at = mapToGlobal(QPoint(0, 0));
    m_adView->setGeometry(QRect(at + kAdViewAt, kAdViewSize));
    m_mainView->setGeometry(QRect(at + kMainViewAt, kMainViewSize));
    m_videoCombo->move(at + kVideoComboAt);
}

void MainWindow::showTabWidgets(int tab, bool show)
{
    if (tab < BroadcastTab || tab > PlayerTab)
        return;
    for (QWidget* w : m_tabLists[tab])
        w->setVisible(show);
}

void MainWindow::setCurrentTab(int tab)
{
    if (EmbeddedButton* button = tabButton(Tab(tab)))
        button->setChecked(true);
    if (isHidden()) {
        m_currentTab = tab;
        updatePageView();
        return;
    }
    m_adView->setVisible(tab == BroadcastTab);
    m_videoCombo->setVisible(tab == BroadcastTab);
    showTabWidgets(m_currentTab, false);
    m_currentTab = tab;
    showTabWidgets(tab, true);
    repaint();
    updatePageView();
    stackSeparateWindows();
    for (QWidget* child : findChildren<QWidget*>())
        child->setCursor(Qt::ArrowCursor);
    setCursor(Qt::ArrowCursor);
}

void MainWindow::updatePageView()
{
    if (m_currentTab == BroadcastTab) {
        m_mainView->hide();
        return;
    }
    if (m_currentTab < ChatTab || m_currentTab > PlayerTab)
        return;
    const int view = m_currentTab - ChatTab;
    QPointer<WebView> page(m_mainView);
    isFlashAppReady([page, view](bool ready) {
        if (ready && page)
            page->runJavaScript(page_scripts::switchToView(view));
    });
}

void MainWindow::sendChatMessage(const QString& text, std::function<void(const QString&)> done)
{
    page_scripts::run(m_mainView, page_scripts::sendChatMessage(text), QVariant(QString()),
                      [done](const QVariant& v) {
                          if (done)
                              done(v.toString());
                      });
}

void MainWindow::sendTwitterMessage(const QString& text)
{
    page_scripts::run(m_mainView, page_scripts::sendTwitterMessage(text), QVariant(), nullptr);
}

void MainWindow::chatLogin(const QString& userName, const QString& password)
{
    page_scripts::run(m_mainView, page_scripts::chatLogin(userName, password), QVariant(), nullptr);
}

void MainWindow::isTwitterLoggedIn(std::function<void(bool)> done)
{
    page_scripts::run(m_mainView, page_scripts::kTwitterIsLoggedIn, QVariant(false),
                      [done](const QVariant& v) { done(v.toBool()); });
}

void MainWindow::isFlashAppReady(std::function<void(bool)> done)
{
    page_scripts::run(m_mainView, page_scripts::kIsFlashAppReady, QVariant(false),
                      [done](const QVariant& v) { done(v.typeId() == QMetaType::Bool && v.toBool()); });
}

void MainWindow::showFlashNotice(bool live)
{
    // There is no Flash player for this system, so the notice offers no installer in either
    // state; the live text keeps telling the user to stop first.
    const QString text =
        live ? tr("This feature requires Adobe Flash to be installed in the Strevix built-in browser. Install is "
                  "not supported in live mode. Please stop your live stream and try again from the chat tab")
             : tr("This feature is not available: the Flash player does not exist for this system.");
    QString html = "<html><body style=\"color:#FFFFFF; background-color:#000000\"><font color=\"white\" size=2 "
                   "face=\"Arial\">%LINK_OR_TEXT%</font></body></html>";
    html.replace("%LINK_OR_TEXT%", "<b>" + text.toHtmlEscaped() + "</b>");
    m_mainView->setHtml(html, QUrl());
}

void MainWindow::showFlashNoticeIfMissing(bool live)
{
    QPointer<MainWindow> self(this);
    isFlashAppReady([self, live](bool ready) {
        if (!ready && self)
            self->showFlashNotice(live);
    });
}

void MainWindow::mainWindowLoadFinished(bool ok)
{
    // The service's application page of this system has no Flash movie and needs none: no
    // notice replaces it. The current tab's view is applied in every case.
    Q_UNUSED(ok);
    updatePageView();
    m_mainView->update();
}

void MainWindow::onAdLinkClicked(const QUrl& url)
{
    m_lastAdLink = url.toString();
    if (m_adLinkHandler)
        m_adLinkHandler->invoke();
}

void MainWindow::onMainLinkClicked(const QUrl& url)
{
    m_lastMainLink = url.toString();
    if (m_mainLinkHandler)
        m_mainLinkHandler->invoke();
}

void MainWindow::downloadFinished()
{
    if (m_downloadFinishedHandler)
        m_downloadFinishedHandler->invoke();
}

void MainWindow::installerErrorSlot(QProcess::ProcessError)
{
    log("Flash player installation failed");
}

void MainWindow::installerFinishedSlot(int, QProcess::ExitStatus)
{
    log("Flash player installation finished");
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    const QRect r = event->rect();
    if (r.size() == QSize(10, 18))
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(r, m_background, r);
}

void MainWindow::showEvent(QShowEvent* event)
{
    placeSeparateWindows();
    showTabWidgets(m_currentTab, true);
    // The channel list belongs to no tab: it is there whenever the panel is.
    m_channelCombo->show();
    activateWindow();
    TopLevelWindow::showEvent(event);
}

void MainWindow::setVisible(bool visible)
{
    TopLevelWindow::setVisible(visible);
    if (!visible || !isVisible())
        return;
    // The separate windows are shown once the panel is mapped: a window manager takes them as
    // its transients only when it manages the panel already, and without one the later map is
    // the higher.
    if (m_currentTab >= ChatTab && m_currentTab <= PlayerTab) {
        m_adView->hide();
        m_mainView->show();
    } else {
        m_videoCombo->show();
        m_adView->show();
    }
    stackSeparateWindows();
}

void MainWindow::stackSeparateWindows()
{
    // Its own separate windows, then the windows of the studio that belong to the panel.
    stackOwnedWindows(this);
}

void MainWindow::hideEvent(QHideEvent* event)
{
    for (QWidget* w : separateWindows())
        w->hide();
    TopLevelWindow::hideEvent(event);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    // The separate windows follow the panel, keeping their sizes.
    if (event->pos() != event->oldPos() && isVisible())
        placeSeparateWindows();
    TopLevelWindow::moveEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The program's own close() is not spontaneous: it closes the panel.
    if (event->spontaneous() && m_closeRequested) {
        event->ignore();
        m_closeRequested->invoke();
        return;
    }
    TopLevelWindow::closeEvent(event);
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool was = change->oldState() & Qt::WindowMinimized;
        const bool now = windowState() & Qt::WindowMinimized;
        if (was && !now)
            repaint();
        if (was != now && m_minimizeChanged)
            m_minimizeChanged->invoke();
    }
    TopLevelWindow::changeEvent(event);
}

// ---- tray

void MainWindow::initTrayIcon()
{
    if (m_trayMenu)
        return;
    QSystemTrayIcon::isSystemTrayAvailable();
    static const char* const kTexts[TrayItemCount] = {
        QT_TR_NOOP("Show Strevix"), QT_TR_NOOP("Show Control Bar"), QT_TR_NOOP("Go Live"),
        QT_TR_NOOP("Stop"),         QT_TR_NOOP("Logoff"),           QT_TR_NOOP("Refresh"),
        QT_TR_NOOP("Crash"),        QT_TR_NOOP("Open at Login"),    QT_TR_NOOP("Exit")};
    m_trayMenu = new Menu(this);
    for (int i = 0; i < TrayItemCount; ++i)
        m_trayItems[i] = new MenuAction(tr(kTexts[i]), m_trayMenu);
    m_trayItems[TrayOpenAtLogin]->setCheckable(true);
    m_trayItems[TrayOpenAtLogin]->setChecked(false);
    m_trayItems[TrayShowControlBar]->setEnabled(false);
    m_trayItems[TrayStop]->setEnabled(false);
    m_trayMenu->addAction(m_trayItems[TrayShow]);
    m_trayMenu->addAction(m_trayItems[TrayShowControlBar]);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_trayItems[TrayGoLive]);
    m_trayMenu->addAction(m_trayItems[TrayStop]);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_trayItems[TrayLogoff]);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_trayItems[TrayRefresh]);
    m_trayMenu->addAction(m_trayItems[TrayCrash]);
    m_trayMenu->addAction(m_trayItems[TrayOpenAtLogin]);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_trayItems[TrayExit]);
    m_trayMenu->setDefaultAction(m_trayItems[TrayShow]);
    m_tray = new QSystemTrayIcon(this);
    m_tray->setContextMenu(m_trayMenu);
    setTrayIcon(kIdleTrayIcon);
    connect(m_tray, &QSystemTrayIcon::activated, this, &MainWindow::onTrayActivated);
}

void MainWindow::showTrayIcon()
{
    if (m_tray)
        m_tray->show();
}

void MainWindow::hideTrayIcon()
{
    if (m_tray)
        m_tray->hide();
}

bool MainWindow::trayIconShown() const
{
    return m_tray && m_tray->isVisible();
}

void MainWindow::setTrayIcon(const QString& resourcePath)
{
    m_trayIconPath = resourcePath;
    if (m_tray)
        m_tray->setIcon(QIcon(resourcePath));
}

void MainWindow::setTrayToolTip(const QString& text)
{
    m_trayToolTip = text;
    if (m_tray)
        m_tray->setToolTip(text);
}

QString MainWindow::trayToolTip() const
{
    return m_trayToolTip;
}

void MainWindow::setLiveMenuState(bool live)
{
    if (!m_trayMenu)
        return;
    m_trayItems[TrayShowControlBar]->setEnabled(live);
    m_trayItems[TrayStop]->setEnabled(live);
    for (TrayItem item : {TrayGoLive, TrayLogoff, TrayOpenAtLogin, TrayExit})
        m_trayItems[item]->setEnabled(!live);
}

void MainWindow::setTrayMenuEnabled(bool enabled, bool live)
{
    if (!m_trayMenu)
        return;
    for (int i = 0; i < TrayItemCount; ++i)
        if (i != TrayCrash)
            m_trayItems[i]->setEnabled(enabled);
    if (enabled)
        setLiveMenuState(live);
}

void MainWindow::onTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick && (isMinimized() || isHidden()))
        showNormal();
}
