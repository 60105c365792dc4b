#include "dialogs/controlbar/BroadcastDialogCommander.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/settings/SettingsBase.h"
#include "dialogs/controlbar/BroadcastWindow.h"
#include "dialogs/preview/PreviewWindow.h"
#include "os/Time.h"
#include "ui/hotkeys/HotKeyControllerWin.h"
#include "ui/kit/Button.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/HotKeyValue.h"
#include "ui/kit/Label.h"
#include "ui/kit/TextStyle.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

#include <algorithm>

namespace {

// The handler entries of the hot-key window and the shortcut rows the bar uses.
enum HotKeySlot : int {
    EntryStop = 2, EntryZoomIn = 3, EntryZoomOut = 4, EntryWebcam = 5, EntryDesktop = 6, EntryDesktopWeb = 7,
    EntryDesktopWeb3d = 8, EntryGreenBrackets = 10, EntryDisplayStats = 11, EntryDisplayInfo = 12,
};
enum HotKeyRow : std::size_t {
    RowStop = 1, RowZoomIn = 2, RowZoomOut = 3, RowDesktop = 8, RowDesktopWeb = 9, RowDesktopWeb3d = 10,
    RowWebcam = 11, RowMinimize = 12, RowGreenBrackets = 13, RowDisplayStats = 14, RowDisplayInfo = 15,
};
constexpr std::uint32_t kCtrlAltShift = 0x0E000000u;

constexpr unsigned kStatusYellow = 0xFFEAC81Fu, kStatusRed = 0xFFFF1800u, kStatusGreen = 0xFF14940Eu;

TextStyle statusStyle(unsigned colour)
{
    return TextStyle(10, "Arial", false, true, true, colour, 0xFF000000u, true, 0, 1);
}

QRect dockedGeometry(const QRect& area)
{
    return QRect(area.left(), area.top() + area.height() - BroadcastWindow::kHeight, area.width(), BroadcastWindow::kHeight);
}

void release(Button* button)
{
    button->setEnabled(true);
    button->setDown(false);
    if (button->isCheckable())
        button->setChecked(false);
}

} // namespace

BroadcastDialogCommanderTimer::BroadcastDialogCommanderTimer(BroadcastDialogCommander* controller, int periodMs)
    : m_controller(controller), m_timerId(startTimer(periodMs))
{
}

BroadcastDialogCommanderTimer::~BroadcastDialogCommanderTimer()
{
    if (m_timerId)
        killTimer(m_timerId);
}

void BroadcastDialogCommanderTimer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId)
        m_controller->onTimerTick();
}

// Traced but for the read-outs and the preview, which come every second or more often.
struct BroadcastDialogCommander::Handled
    : CommandList<Traced<QuitCmd, StartBroadcastCmd, StopBroadcastCmd, MinimizeButtonPressedCmd, BroadcastingModeCmd,
                         MinimizeAllWindowsCmd>, ControlBarSetInfoCmd, OutPutInfoCmd, PreviewCmd,
                  BroadcastStatusMessageCmd> {};

BroadcastDialogCommander::BroadcastDialogCommander(CommandTarget* parent, const char* name, Seams seams)
    : WindowController(parent, name), m_seams(std::move(seams)),
      m_previewClicked(this, &BroadcastDialogCommander::onPreviewClicked),
      m_stop(this, &BroadcastDialogCommander::onStopPressed), m_camera(this, &BroadcastDialogCommander::onCameraPressed),
      m_screen(this, &BroadcastDialogCommander::onCapturePressed),
      m_mix2d(this, &BroadcastDialogCommander::on2DMixerPressed),
      m_mix3d(this, &BroadcastDialogCommander::on3DMixerPressed),
      m_zoomInPressed(this, &BroadcastDialogCommander::onZoomInPressed),
      m_zoomInReleased(this, &BroadcastDialogCommander::onZoomInReleased),
      m_zoomOutPressed(this, &BroadcastDialogCommander::onZoomOutPressed),
      m_zoomOutReleased(this, &BroadcastDialogCommander::onZoomOutReleased),
      m_minimize(this, &BroadcastDialogCommander::onMinimizePressed),
      m_areaChanged(this, &BroadcastDialogCommander::onCaptureAreaChanged),
      m_audioMixer(this, &BroadcastDialogCommander::onAudioMixerPressed),
      m_colorCorrection(this, &BroadcastDialogCommander::onColorCorrectionPressed)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
    m_lastTick = now();
}

BroadcastDialogCommander::~BroadcastDialogCommander()
{
    m_timer.reset();
    m_frame.setAreaChangedHandler(nullptr);
    delete m_bar;
    delete m_ownPreview;
    for (CornerWindow* corner : m_corners)
        delete corner;
}

double BroadcastDialogCommander::now() const
{
    return m_seams.now ? m_seams.now() : elapsedMs();
}

CommandTarget* BroadcastDialogCommander::commandRoot()
{
    return m_seams.commandRoot ? m_seams.commandRoot : root();
}

void BroadcastDialogCommander::initialize()
{
    auto general = m_seams.general ? m_seams.general() : nullptr;
    const int videoWidth = general ? general->getWidgetWidth() : 0;
    const int videoHeight = general ? general->getWidgetHeight() : 0;
    ShowInitializingProgressCmd progress(QCoreApplication::translate("BroadcastDialogCommander", "Initialize Broadcasting Window"));
    commandRoot()->execCommand(&progress);

    m_bar = new BroadcastWindow(nullptr);
    m_ownPreview = new PreviewWindow(nullptr);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect d = screen->virtualGeometry();
        m_ownPreview->setGeometry((d.width() - videoWidth) / 2, (d.height() - videoHeight) / 2, videoWidth, videoHeight);
    }
    attachWindow(HubWindow::ControlBar, m_bar);
    attachWindow(HubWindow::OwnPreview, m_ownPreview);
    loadStatusImages();
    createCaptureFrame();
    connectButtons();
    TestCmd test(static_cast<CommandTarget*>(this), UiController::ControlBar);
    commandRoot()->execCommand(&test);
}

void BroadcastDialogCommander::createCaptureFrame()
{
    for (int kind : {0, 1, 3, 2, 6, 7, 8, 9, 10, 11, 12, 13, 4, 5}) {
        auto* corner = new CornerWindow(kind, &m_frame, nullptr);
        m_corners.push_back(corner);
        attachWindow(HubWindow::CaptureFrame, corner);
    }
    m_frame.setAreaRect(createDesktopHandler()->virtualDesktopRect());
}

void BroadcastDialogCommander::connectButtons()
{
    m_bar->preview()->setClickHandler(&m_previewClicked);
    m_ownPreview->setClickHandler(&m_previewClicked);
    m_bar->stopButton()->setClickedHandler(&m_stop);
    m_bar->cameraButton()->setClickedHandler(&m_camera);
    m_bar->screenButton()->setClickedHandler(&m_screen);
    m_bar->mix2dButton()->setClickedHandler(&m_mix2d);
    m_bar->mix3dButton()->setClickedHandler(&m_mix3d);
    m_bar->zoomInButton()->setPressedHandler(&m_zoomInPressed);
    m_bar->zoomInButton()->setReleasedHandler(&m_zoomInReleased);
    m_bar->zoomOutButton()->setPressedHandler(&m_zoomOutPressed);
    m_bar->zoomOutButton()->setReleasedHandler(&m_zoomOutReleased);
    m_bar->minimizeButton()->setClickedHandler(&m_minimize);
    m_frame.setAreaChangedHandler(&m_areaChanged);
    m_bar->mixerButton()->setClickedHandler(&m_audioMixer);
    m_bar->audioButton()->setPressedHandler(&m_audioMixer);
}

QImage BroadcastDialogCommander::composeStatusImage(const QImage& icon, const QString& text, unsigned colour)
{
    const QImage rendered = statusStyle(colour).renderText(text);
    QImage picture(icon.width() + rendered.width() + 4, 13, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.drawImage(0, 0, icon);
    painter.drawImage(icon.width() + 4, (13 - rendered.height()) / 2, rendered);
    return picture;
}

void BroadcastDialogCommander::loadStatusImages()
{
    const QImage error(":/res/transp/Icon/status_error.png");
    const QImage green(":/res/transp/Icon/status_i_green.png");
    const QImage yellow(":/res/transp/Icon/status_i_yellow.png");
    const QImage perfect(":/res/transp/Icon/status_perfect.png");
    const QImage warning(":/res/transp/Icon/status_warning.png");
    auto tr = [](const char* text) { return QCoreApplication::translate("BroadcastDialogCommander", text); };
    m_processorTexts = {tr("CPU ABOVE 80%"), tr("TRY CLOSING OTHER APP"), tr("OR STOP AND LOWER CPU QUALITY")};
    m_bandwidthTexts = {tr("INTERNET TO SLOW FOR QUALITY"), tr("AVOID SHARED CONNECTIONS"), tr("OR STOP AND LOWER QUALITY")};
    m_connectionTexts = {tr("LOST INTERNET CONNECTION"), tr("ATTEMPTING TO RECONNECT"), tr("LOCAL MP4 STILL RECORDING")};
    m_perfectText = tr("PERFECT STREAMING");
    const auto compose = [this](const std::vector<QString>& texts, std::initializer_list<std::pair<const QImage*, unsigned>> looks) {
        std::vector<QImage> images;
        for (const auto& [icon, colour] : looks)
            images.push_back(composeStatusImage(*icon, texts[images.size()], colour));
        return images;
    };
    m_processor = compose(m_processorTexts, {{&warning, kStatusYellow}, {&warning, kStatusYellow}, {&warning, kStatusYellow}});
    m_bandwidth = compose(m_bandwidthTexts, {{&warning, kStatusYellow}, {&warning, kStatusYellow}, {&warning, kStatusYellow}});
    m_connection = compose(m_connectionTexts, {{&error, kStatusRed}, {&yellow, kStatusYellow}, {&green, kStatusGreen}});
    m_perfect = composeStatusImage(perfect, m_perfectText, kStatusGreen);
    m_shownStatusText = m_perfectText;
    if (m_bar)
        m_bar->statusImage()->setImage(m_perfect);
}

const std::vector<QImage>& BroadcastDialogCommander::statusList(BroadcastStatus code) const
{
    switch (code) {
    case BroadcastStatus::Bandwidth: return m_bandwidth;
    case BroadcastStatus::Processor: return m_processor;
    default: return m_connection;
    }
}

void BroadcastDialogCommander::on(const QuitCmd&)
{
    if (m_bar)
        m_bar->close();
    m_frame.closeHandles();
}

void BroadcastDialogCommander::on(const StartBroadcastCmd&)
{
    onStartBroadcastCmd();
}

void BroadcastDialogCommander::on(const StopBroadcastCmd&)
{
    onStopBroadcastCmd();
}

void BroadcastDialogCommander::on(const ControlBarSetInfoCmd& info)
{
    if (!m_bar)
        return;
    // The first value is the grabber's loop rate, which a camera that paces the loop keeps
    // below what goes on air: the frames-per-second read-out follows OutPutInfoCmd instead.
    if (info.bitrate >= 0)
        m_bar->setBitrate(info.bitrate);
    if (info.seconds >= 0)
        m_bar->setElapsedTime(info.hours, info.minutes, info.seconds);
    if (info.cpuLoad >= 0)
        m_bar->setCpuLoad(info.cpuLoad);
}

void BroadcastDialogCommander::on(const OutPutInfoCmd& c)
{
    onOutPutInfoCmd(c.frameRateMilli);
}

void BroadcastDialogCommander::on(const PreviewCmd& p)
{
    onPreviewCmd(p.pixels, p.width, p.height, p.bitsPerPixel, p.previewNumber, p.bottomUp);
}

void BroadcastDialogCommander::on(const MinimizeButtonPressedCmd&)
{
    if (m_active)
        toggleMinimized();
}

void BroadcastDialogCommander::on(const BroadcastingModeCmd& c)
{
    onBroadcastingModeCmd(c.mode);
}

void BroadcastDialogCommander::on(const MinimizeAllWindowsCmd&)
{
    log("Menu show pressed");
    if (m_bar && (m_bar->isMinimized() || m_bar->isHidden())) {
        GetVisibleWindowsCmd visible;
        commandRoot()->execCommand(&visible);
        if ((visible.windows & HubWindow::ControlBar) && m_bar->isMinimized())
            m_bar->showNormal();
    }
}

void BroadcastDialogCommander::on(const BroadcastStatusMessageCmd& status)
{
    onBroadcastStatusMessageCmd(status.code, status.counter);
}

bool BroadcastDialogCommander::isWindowVisible(HubWindow window) const
{
    if (window == HubWindow::CaptureFrame)
        return m_frame.handlesVisible();
    return WindowController::isWindowVisible(window);
}

bool BroadcastDialogCommander::keepsHidden(HubWindow window) const
{
    return window == HubWindow::CaptureFrame && m_mode == BroadcastingMode::Camera;
}

void BroadcastDialogCommander::afterShow(HubWindow window, BroadcastState)
{
    if (window == HubWindow::CaptureFrame)
        m_frameWanted = true;
}

void BroadcastDialogCommander::afterHide(HubWindow window, BroadcastState)
{
    if (window == HubWindow::CaptureFrame)
        m_frameWanted = false;
}

void BroadcastDialogCommander::placeFrameForSource()
{
    if (!m_frameWanted)
        return;
    const bool shown = !keepsHidden(HubWindow::CaptureFrame);
    for (QWidget* handle : windows(HubWindow::CaptureFrame))
        if (handle->isVisible() != shown)
            handle->setVisible(shown);
}

void BroadcastDialogCommander::onPreviewCmd(const unsigned char* pixels, int width, int height, int bitsPerPixel,
                                            int target, bool bottomUp)
{
    if (bitsPerPixel == 12 || target != kPreviewTarget || !m_bar)
        return;
    if (m_previewInBar)
        m_bar->preview()->setFrame(pixels, width, height, bitsPerPixel, bottomUp, true, 0);
    if (m_previewInWindow)
        m_ownPreview->setFrame(pixels, width, height, bitsPerPixel, bottomUp, false, 3);
}

void BroadcastDialogCommander::onBroadcastStatusMessageCmd(BroadcastStatus code, int counter)
{
    if (!m_bar)
        return;
    const unsigned n = static_cast<unsigned>(counter);
    const QImage* chosen = nullptr;
    const QString* text = nullptr;
    const auto pick = [&](const std::vector<QImage>& images, const std::vector<QString>& texts, unsigned i) {
        chosen = &images[i];
        text = &texts[i];
    };
    switch (code) {
    case BroadcastStatus::Perfect:
        chosen = &m_perfect;
        text = &m_perfectText;
        break;
    case BroadcastStatus::Bandwidth: pick(m_bandwidth, m_bandwidthTexts, n % 3); break;
    case BroadcastStatus::Processor: pick(m_processor, m_processorTexts, n % 3); break;
    case BroadcastStatus::Connection: pick(m_connection, m_connectionTexts, m_recording ? n % 3 : n % 2); break;
    default: break;
    }
    if (chosen)
        m_bar->statusImage()->setImage(*chosen);
    m_bar->statusImage()->repaint();
    // The log says what the bar told the user, once per change.
    if (text && *text != m_shownStatusText) {
        m_shownStatusText = *text;
        logf1("BroadcastDialogCommander: the status shows \"%s\"", text->toStdString());
    }
}

void BroadcastDialogCommander::onOutPutInfoCmd(int frameRateMilli)
{
    if (!m_bar)
        return;
    // The rate the measure stage counts at the end of the chain: what the viewers get.
    m_bar->setExtraValue(frameRateMilli / 1000.0);
    // The log says what the read-out shows when it moves by a whole frame (its hundredths move
    // every second).
    const QString shown = m_bar->extraLabel()->text();
    bool number = false;
    const double value = shown.toDouble(&number);
    const QString rounded = number ? QString::number(qRound(value)) : shown;
    if (rounded != m_loggedFrameRate) {
        m_loggedFrameRate = rounded;
        logf1("BroadcastDialogCommander: the frames-per-second read-out shows %s", shown.toStdString());
    }
}

QString BroadcastDialogCommander::hotKeyLabel(const settings::HotKeyEntry& row)
{
    // -1 is a key taken away, 0 a row that never had one (a fresh user's): neither has a label.
    if (row.key == -1 || row.key == 0)
        return QString();
    return "(" + hotKeyText(row.key, Qt::KeyboardModifiers(int(row.modifiers))).toUpper() + ")";
}

QFont BroadcastDialogCommander::labelFont(int pixelSize)
{
    QFont font("Arial");
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setFixedPitch(true);
    return font;
}

int BroadcastDialogCommander::labelPixelSize(const std::vector<std::pair<QString, int>>& labels)
{
    // A label is drawn centred under its caption: it keeps a pixel clear at each edge of its button.
    constexpr int kLargest = 10, kSmallest = 5, kMargin = 2;
    for (int size = kLargest; size > kSmallest; --size) {
        const QFontMetrics metrics(labelFont(size));
        const bool fits = std::all_of(labels.begin(), labels.end(), [&](const std::pair<QString, int>& label) {
            return metrics.horizontalAdvance(label.first) <= label.second - 2 * kMargin;
        });
        if (fits)
            return size;
    }
    return kSmallest;
}

void BroadcastDialogCommander::applyHotKeyLabels(const std::vector<settings::HotKeyEntry>& rows)
{
    const bool camera = m_seams.cameraMode && m_seams.cameraMode();
    struct Labelled {
        Button* button;
        std::size_t row;
        bool shown;
    };
    const Labelled labelled[] = {
        {m_bar->zoomInButton(), RowZoomIn, true},     {m_bar->zoomOutButton(), RowZoomOut, true},
        {m_bar->cameraButton(), RowWebcam, camera},   {m_bar->mix2dButton(), RowDesktopWeb, camera},
        {m_bar->mix3dButton(), RowDesktopWeb3d, camera}, {m_bar->screenButton(), RowDesktop, camera},
        {m_bar->minimizeButton(), RowMinimize, true}, {m_bar->stopButton(), RowStop, true},
    };
    // One size for every label, the largest in which each shown label fits its own button.
    std::vector<std::pair<QString, int>> shown;
    for (const Labelled& l : labelled) {
        const QString text = l.row < rows.size() ? hotKeyLabel(rows[l.row]) : QString();
        l.button->setLabel(text);
        if (l.shown && !text.isEmpty())
            shown.emplace_back(text, l.button->width());
    }
    const QFont font = labelFont(labelPixelSize(shown));
    std::vector<Button*> fonted = {m_bar->zoomInButton(), m_bar->zoomOutButton(), m_bar->mixerButton()};
    if (camera)
        fonted.insert(fonted.end(), {m_bar->cameraButton(), m_bar->mix2dButton(), m_bar->mix3dButton(), m_bar->screenButton()});
    fonted.insert(fonted.end(), {m_bar->minimizeButton(), m_bar->stopButton()});
    for (Button* b : fonted)
        b->setFont(font);
}

void BroadcastDialogCommander::layoutForPreview(bool inBar)
{
    auto general = m_seams.general ? m_seams.general() : nullptr;
    m_bar->layoutForPreview(inBar, general ? general->getWidgetWidth() : 0, general ? general->getWidgetHeight() : 0);
}

QWidget* BroadcastDialogCommander::mainWindow()
{
    GetMainWindowCmd ask;
    commandRoot()->execCommand(&ask);
    return ask.mainWindow;
}

void BroadcastDialogCommander::onStartBroadcastCmd()
{
    log("BroadcastDialogCommander::onStartBroadcastCmd");
    if (!m_bar)
        return;
    auto global = m_seams.global ? m_seams.global() : nullptr;
    auto general = m_seams.general ? m_seams.general() : nullptr;
    const std::vector<settings::HotKeyEntry> rows = global ? global->loadHotKeys() : std::vector<settings::HotKeyEntry>(settings::kHotKeyRows);
    applyHotKeyLabels(rows);

    m_bar->setElapsedTime(0, 0, 0);
    for (Label* label : {m_bar->extraLabel(), m_bar->bitrateLabel(), m_bar->cpuLabel()})
        label->setText("0");
    m_loggedFrameRate.clear();

    const bool inBarSetting = global && global->getDisplayPrewievResult();
    const bool inWindowSetting = global && global->getDisplayPrewievInWinResult();
    m_previewInWindow = inBarSetting && inWindowSetting;
    m_previewInBar = inBarSetting && !inWindowSetting;
    m_bar->preview()->setVisible(m_previewInBar);
    m_bar->setPreviewInBar(m_previewInBar);
    layoutForPreview(m_previewInBar);
    m_bar->statusImage()->setImage(m_perfect);
    m_shownStatusText = m_perfectText;
    m_ownPreview->setVisible(m_previewInWindow);
    publishPreviewShown();

    m_desktop = createDesktopHandler();
    ScreenInfo mainScreen;
    if (QWidget* main = mainWindow())
        m_desktop->screenOfWidget(main, mainScreen);
    else
        m_desktop->primaryScreen(mainScreen);
    m_bar->setGeometry(dockedGeometry(mainScreen.available));

    const bool camera = m_seams.cameraMode && m_seams.cameraMode();
    for (Button* b : {static_cast<Button*>(m_bar->cameraButton()), static_cast<Button*>(m_bar->mix2dButton()),
                      static_cast<Button*>(m_bar->mix3dButton()), static_cast<Button*>(m_bar->screenButton())})
        b->setVisible(camera);

    chooseCaptureArea(mainScreen.full);

    m_ownPreview->setGeometry(0, 0, general ? general->getWidgetWidth() : 0, general ? general->getWidgetHeight() : 0);
    m_desktop->fitWidget(m_ownPreview, m_bar);

    onStopBroadcastCmd();
    m_active = true;
    registerHotKeys();
    m_recording = global ? global->getSaveToFile() : true;
    m_mainWindow = mainWindow();
    if (m_seams.startTimer)
        m_timer = std::make_unique<BroadcastDialogCommanderTimer>(this, kTimerPeriodMs);
    m_docked = QRect();
    if (global && global->getDisplayDebugStats() && m_seams.postCommand)
        m_seams.postCommand(new DisplayDebugStatsCmd(true));
    m_bar->arrangeButtons();
}

void BroadcastDialogCommander::chooseCaptureArea(const QRect& mainScreenFull)
{
    auto global = m_seams.global ? m_seams.global() : nullptr;
    ScreenInfo primary;
    m_desktop->primaryScreen(primary);
    QRect area;
    if (global && global->getStartCapture2ndMon()) {
        area = primary.full;
        std::vector<ScreenInfo> all;
        m_desktop->screens(all);
        for (const ScreenInfo& s : all)
            if (s.index != primary.index) {
                area = s.full;
                break;
            }
    } else {
        QRect stored(global ? global->getCaptureleft() : 0, global ? global->getCapturetop() : 0,
                     global ? global->getCapturewidth() : 0, global ? global->getCaptureheight() : 0);
        if (stored.width() >= 1 && stored.height() >= 1) {
            m_desktop->fitRect(stored, DesktopHandlerQT::Clamp);
            area = stored;
        } else {
            area = mainScreenFull;
        }
    }
    m_frame.setAreaRect(area);
}

void BroadcastDialogCommander::onStopBroadcastCmd()
{
    log("BroadcastDialogCommander::onStopBroadcastCmd");
    if (HotKeyControllerWin* hotKeys = hotKeyWindow())
        for (int entry : {EntryStop, EntryWebcam, EntryDesktop, EntryDesktopWeb, EntryDesktopWeb3d, EntryZoomIn,
                          EntryZoomOut, EntryGreenBrackets, EntryDisplayStats})
            hotKeys->clearHandler(entry);
    if (auto global = m_seams.global ? m_seams.global() : nullptr) {
        const QRect area = m_frame.areaRect();
        global->setCaptureleft(area.left());
        global->setCapturetop(area.top());
        global->setCapturewidth(area.width());
        global->setCaptureheight(area.height());
    }
    m_timer.reset();
    m_active = false;
}

HotKeyControllerWin* BroadcastDialogCommander::hotKeyWindow()
{
    GetHotKeysControllerCmd ask;
    commandRoot()->execCommand(&ask);
    return ask.controller;
}

void BroadcastDialogCommander::registerHotKeys()
{
    HotKeyControllerWin* hotKeys = hotKeyWindow();
    if (!hotKeys)
        return;
    auto global = m_seams.global ? m_seams.global() : nullptr;
    std::vector<settings::HotKeyEntry> rows = global ? global->loadHotKeys() : std::vector<settings::HotKeyEntry>();
    rows.resize(std::max<std::size_t>(rows.size(), settings::kHotKeyRows));
    const bool camera = m_seams.cameraMode && m_seams.cameraMode();
    using Handler = HotKeyControllerWin::Handler;
    auto install = [&](int entry, Handler pressed, Handler released) {
        hotKeys->clearHandler(entry);
        hotKeys->setHandler(entry, this, std::move(pressed), std::move(released));
    };
    auto bar = [this] { return m_bar; };
    install(EntryStop, [bar](CommandTarget*) { bar()->stopButton()->click(); }, {});
    install(EntryDesktop, [this](CommandTarget*) { resetSourceButtons(); m_bar->screenButton()->click(); }, {});
    if (camera) {
        install(EntryWebcam, [this](CommandTarget*) { resetSourceButtons(); m_bar->cameraButton()->click(); }, {});
        install(EntryDesktopWeb, [this](CommandTarget*) { resetSourceButtons(); m_bar->mix2dButton()->click(); }, {});
        install(EntryDesktopWeb3d, [this](CommandTarget*) { resetSourceButtons(); m_bar->mix3dButton()->click(); }, {});
    }
    install(EntryZoomIn,
            [this](CommandTarget*) {
                Button* b = m_bar->zoomInButton();
                b->setEnabled(true);
                b->setDown(true);
                if (b->isCheckable())
                    b->setChecked(true);
                onZoomInPressed();
            },
            [this](CommandTarget*) {
                release(m_bar->zoomInButton());
                m_frame.stopZoomIn();
                log("ZOOMIN RELEASED");
            });
    install(EntryZoomOut,
            [this](CommandTarget*) {
                Button* b = m_bar->zoomOutButton();
                b->setEnabled(true);
                b->setDown(true);
                if (b->isCheckable())
                    b->setChecked(true);
                onZoomOutPressed();
            },
            [this](CommandTarget*) {
                release(m_bar->zoomOutButton());
                m_frame.stopZoomOut();
                log("ZOOMOUT RELEASED");
            });
    install(EntryGreenBrackets,
            [this](CommandTarget*) {
                if (m_frame.handlesVisible())
                    m_frame.hideHandles();
                else
                    m_frame.showHandles();
            },
            {});
    rows[RowDisplayStats].key = 0x44;
    rows[RowDisplayStats].modifiers = kCtrlAltShift;
    install(EntryDisplayStats, [this](CommandTarget*) { toggleDisplayStats(); }, {});
    rows[RowDisplayInfo].key = 0x49;
    rows[RowDisplayInfo].modifiers = kCtrlAltShift;
    install(EntryDisplayInfo, [this](CommandTarget*) { toggleDisplayInfo(); }, {});
    hotKeys->setShortCuts(rows);
}

void BroadcastDialogCommander::toggleDisplayStats()
{
    auto global = m_seams.global ? m_seams.global() : nullptr;
    const bool on = !(global && global->getDisplayDebugStats());
    if (global)
        global->setDisplayDebugStats(on);
    log(on ? "Display stats ON" : "Display stats OFF");
    if (m_seams.postCommand)
        m_seams.postCommand(new DisplayDebugStatsCmd(on));
}

void BroadcastDialogCommander::toggleDisplayInfo()
{
    auto global = m_seams.global ? m_seams.global() : nullptr;
    const bool on = !(global && global->getDisplayDebugInfo());
    if (global)
        global->setDisplayDebugInfo(on);
    log(on ? "Display info ON" : "Display info OFF");
    if (m_seams.postCommand)
        m_seams.postCommand(new DisplayDebugInfoCmd(on));
}

void BroadcastDialogCommander::onTimerTick()
{
    const double t = now();
    m_frame.tick(float(t - m_lastTick));
    m_lastTick = t;
    m_desktop = createDesktopHandler();
    QRect area(0, 0, 0, 0);
    if (m_mainWindow) {
        ScreenInfo screen;
        m_desktop->screenOfWidget(m_mainWindow, screen);
        area = screen.available;
    }
    if (area == m_docked || !m_bar)
        return;
    m_docked = area;
    m_bar->setGeometry(dockedGeometry(area));
    m_bar->arrangeButtons();
}

void BroadcastDialogCommander::onPreviewClicked()
{
    if (!m_bar)
        return;
    if (m_previewInWindow) {
        m_previewInWindow = false;
        m_ownPreview->hide();
        m_previewInBar = true;
        m_bar->preview()->show();
    } else {
        m_previewInWindow = true;
        m_ownPreview->show();
        m_previewInBar = false;
        m_bar->preview()->hide();
    }
    m_bar->setPreviewInBar(m_previewInBar);
    layoutForPreview(m_previewInBar);
    publishPreviewShown();
}

void BroadcastDialogCommander::publishPreviewShown()
{
    if (m_seams.previewShownChanged)
        m_seams.previewShownChanged(m_previewInBar || m_previewInWindow);
}

void BroadcastDialogCommander::onStopPressed()
{
    log("BroadcastDialogCommander:: BUTTON_PRESSED Stop");
    StopBroadcastRequestCmd stop;
    commandRoot()->execCommand(&stop);
    if (m_bar)
        release(m_bar->stopButton());
}

void BroadcastDialogCommander::selectSource(BroadcastingMode mode, const char* logLine)
{
    if (logLine)
        log(logLine);
    if (auto global = m_seams.global ? m_seams.global() : nullptr)
        global->setEffectMode(static_cast<int>(effectModeOf(mode)));
    if (m_seams.saveAll)
        m_seams.saveAll();
    BroadcastingModeCmd told(mode);
    commandRoot()->execCommand(&told);
}

void BroadcastDialogCommander::onCapturePressed()
{
    selectSource(BroadcastingMode::Screen, nullptr);
}

void BroadcastDialogCommander::onCameraPressed()
{
    selectSource(BroadcastingMode::Camera, "BroadcastDialogCommander:: BUTTON_PRESSED Camera");
}

void BroadcastDialogCommander::on2DMixerPressed()
{
    selectSource(BroadcastingMode::Mix2d, "BroadcastDialogCommander:: BUTTON_PRESSED 2DMixer");
}

void BroadcastDialogCommander::on3DMixerPressed()
{
    selectSource(BroadcastingMode::Mix3d, "BroadcastDialogCommander:: BUTTON_PRESSED 3DMixer");
}

void BroadcastDialogCommander::onZoomInPressed()
{
    log("BroadcastDialogCommander:: BUTTON_PRESSED ZoomIn");
    m_frame.startZoomIn();
    log("ZOOMIN PRESSED");
}

void BroadcastDialogCommander::onZoomInReleased()
{
    m_frame.stopZoomIn();
    log("ZOOMIN RELEASED");
}

void BroadcastDialogCommander::onZoomOutPressed()
{
    log("BroadcastDialogCommander:: BUTTON_PRESSED ZoomOut");
    m_frame.startZoomOut();
    log("ZOOMOUT PRESSED");
}

void BroadcastDialogCommander::onZoomOutReleased()
{
    m_frame.stopZoomOut();
    log("ZOOMOUT RELEASED");
}

void BroadcastDialogCommander::toggleMinimized()
{
    if (!m_bar)
        return;
    if (m_bar->isMinimized())
        m_bar->showNormal();
    else
        m_bar->showMinimized();
}

void BroadcastDialogCommander::onMinimizePressed()
{
    log("BroadcastDialogCommander:: BUTTON_PRESSED Minimize");
    toggleMinimized();
    if (m_bar)
        release(m_bar->minimizeButton());
}

void BroadcastDialogCommander::onCaptureAreaChanged()
{
    const QRect area = m_frame.areaRect();
    CaptureAreaCmd command(area.x(), area.y(), area.width(), area.height());
    commandRoot()->execCommand(&command);
}

void BroadcastDialogCommander::onAudioMixerPressed()
{
    log("BroadcastDialogCommander:: BUTTON_PRESSED AudioMixer");
    // Opened from the bar, the mixer belongs to it.
    ShowAudioMixerCmd mixer(true, false, false, m_bar);
    commandRoot()->execCommand(&mixer);
    log("AUDIO MIXER");
}

void BroadcastDialogCommander::onColorCorrectionPressed()
{
    ShowColorCorrectionCmd show(m_bar);
    commandRoot()->execCommand(&show);
    log("COLOR CORRECTION");
}

void BroadcastDialogCommander::resetSourceButtons()
{
    for (Button* b : {static_cast<Button*>(m_bar->stopButton()), static_cast<Button*>(m_bar->cameraButton()),
                      static_cast<Button*>(m_bar->screenButton()), static_cast<Button*>(m_bar->mix2dButton()),
                      static_cast<Button*>(m_bar->mix3dButton())})
        release(b);
}

void BroadcastDialogCommander::pressSourceButton(Button* pressed)
{
    for (Button* b : {static_cast<Button*>(m_bar->screenButton()), static_cast<Button*>(m_bar->cameraButton()),
                      static_cast<Button*>(m_bar->mix2dButton()), static_cast<Button*>(m_bar->mix3dButton())}) {
        if (b == pressed) {
            b->setEnabled(true);
            b->setDown(true);
            b->setChecked(true);
        } else {
            release(b);
        }
    }
}

void BroadcastDialogCommander::onBroadcastingModeCmd(BroadcastingMode mode)
{
    Button* button = nullptr;
    switch (mode) {
    case BroadcastingMode::Screen: button = m_bar ? m_bar->screenButton() : nullptr; break;
    case BroadcastingMode::Camera: button = m_bar ? m_bar->cameraButton() : nullptr; break;
    case BroadcastingMode::Mix2d: button = m_bar ? m_bar->mix2dButton() : nullptr; break;
    case BroadcastingMode::Mix3d: button = m_bar ? m_bar->mix3dButton() : nullptr; break;
    default: return; // no source has the number
    }
    m_mode = mode;
    placeFrameForSource();
    if (button)
        pressSourceButton(button);
}
