#include "dialogs/preferences/SettingsWindow.h"

#include "core/HandledEvent.h"
#include "core/settings/SettingsBase.h"
#include "core/tables/StaticTables.h"
#include "core/text/Base64Xml.h"
#include "core/text/ImageHelpers.h"
#include "core/text/TextHelpers.h"
#include "dialogs/common/DialogButtons.h"
#include "os/SystemHelpers.h"
#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/hotkeys/HotKeyReach.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/Edit.h"
#include "ui/kit/GroupBox.h"
#include "ui/kit/Label.h"
#include "ui/kit/MessageBoxWindows.h"
#include "ui/kit/Slider.h"
#include "ui/kit/StyledComboBoxes.h"
#include "ui/kit/TextStyle.h"
#include "ui/kit/WebView.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr int W = SettingsWindow::kWidth;
constexpr const char kEditFrame[] = ":/res/transp/preferences_wnd/hotkeys_edit.png";
constexpr const char kUnitBox[] = ":/res/transp/preferences_wnd/edit_black.png";
constexpr const char kLine[] = ":/res/transp/preferences_wnd/line_bg.png";
constexpr const char kPlate[] = ":/res/transp/preferences_wnd/bg_plate.png";

constexpr const char* kTabPictures[] = {
    ":/res/transp/button/TabCommon/common_tab.png", ":/res/transp/button/TabCommon/common_tab_h.png",
    ":/res/transp/button/TabCommon/common_tab_p.png", ":/res/transp/button/TabCommon/common_tab_d.png"};
constexpr const char* kClosePictures[] = {":/res/transp/close.png", ":/res/transp/close_h.png",
                                          ":/res/transp/close_p.png", ":/res/transp/close_d.png"};
constexpr const char* kAboutPictures[] = {
    ":/res/transp/button/About/about_btn.png", ":/res/transp/button/About/about_btn_h.png",
    ":/res/transp/button/About/about_btn_p.png", ":/res/transp/button/About/about_btn.png"};
constexpr const char* kMixerPictures[] = {
    ":/res/transp/recording_ctls/btn_audio.png", ":/res/transp/recording_ctls/btn_audio_hi.png",
    ":/res/transp/recording_ctls/btn_audio_p.png", ":/res/transp/recording_ctls/btn_audio.png"};

QFont editFont()
{
    QFont font("Arial");
    font.setPixelSize(10);
    font.setBold(true);
    return font;
}

// Painting into one tab's background.
class TabPainter {
public:
    explicit TabPainter(QImage& image) : m_painter(&image) {}
    void caption(const QString& text, int x, int y, const TextStyle& style = styleFieldLabel)
    {
        m_painter.drawImage(x, y, style.renderText(text));
    }
    // The caption with its right edge at x.
    void captionRight(const QString& text, int right, int y)
    {
        const QImage picture = styleFieldLabel.renderText(text);
        m_painter.drawImage(right - picture.width(), y, picture);
    }
    void captionCentred(const QString& text, int left, int width, int y, const TextStyle& style)
    {
        const QImage picture = style.renderText(text);
        m_painter.drawImage(left + (width - picture.width()) / 2, y, picture);
    }
    void frame(int x, int y, int w, int h) { drawImageInRect(m_painter, QImage(kEditFrame), x, y, w, h); }
    void unitBox(int x, int y, int w, int h, const QString& unit, int textX, int textY)
    {
        drawImageInRect(m_painter, QImage(kUnitBox), x, y, w, h);
        caption(unit, textX, textY, styleSmallWhiteLabel);
    }
    void line(int y) { drawImageInRect(m_painter, QImage(kLine), 27, y, W - 54, 1); }
    void picture(const char* path, int x, int y) { m_painter.drawImage(x, y, QImage(path)); }
    void picture(const QImage& image, int x, int y) { m_painter.drawImage(x, y, image); }

private:
    QPainter m_painter;
};

QImage orientationCaption()
{
    return styleFieldLabel.renderText(SettingsWindow::tr("Left and right channel positions"));
}

} // namespace

SettingsWindow::SettingsWindow(QWidget* parent) : SettingsWindow(parent, PageSource(), "m.zelmora.com") {}

SettingsWindow::SettingsWindow(QWidget* parent, PageSource page, const QString& mobileHost)
    : TopLevelWindow(parent), m_page(std::move(page)), m_mobileHost(mobileHost), m_tabGroup(std::make_unique<GroupBox>())
{
    m_frameRateValidator = new QDoubleValidator(2.0, 60.0, 2, this);
    m_frameRateValidator->setNotation(QDoubleValidator::StandardNotation);
    m_bitrateValidator = new QIntValidator(32, 10000, this);
    m_keyframeValidator = new QIntValidator(1, 300, this);

    // The backgrounds (some 8 MiB) wait for the first draw: most runs never open the window.
    m_orientationComboX = orientationCaption().width() + 50;
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, kWidth, kHeight);
    // Of one size: a tiling window manager floats it rather than stretching it over a tile.
    setFixedSize(kWidth, kHeight);
    if (auto desktop = createDesktopHandler())
        desktop->fitWidget(this, nullptr);

    buildTabButtons();
    buildLabels();
    buildButtons();
    buildEdits();
    buildCheckBoxes();
    buildWebView();
    buildSliders();
    buildComboBoxes();

    m_highlightCursor = QImage(":/res/transp/highlight_cursor.png");
    m_scaledHighlightCursor = m_highlightCursor;
    m_cameraCursor = QImage(":/res/transp/preferences_wnd/highlight_cursor_cam.png");
    m_mouseCursor = QImage(":/res/transp/cursor_main.png");
    m_gamePreviewLabel = QImage(":/res/transp/preferences_wnd/game_preview_label.png");

    setWindowIconText("Preferences");
    setWindowTitle("Preferences");
    setWindowIcon(QPixmap(":/res/transp/mds.png"));
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::paintBackgrounds()
{
    if (m_backgroundsPainted)
        return;
    m_backgroundsPainted = true;
    const QImage base = buildCustomWindowBackground(kWidth, kHeight, 45);
    QImage tabs[kTabCount];
    for (QImage& tab : tabs)
        tab = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        TabPainter p(tabs[0]);
        const char* captions[] = {QT_TR_NOOP("Live"),          QT_TR_NOOP("On-demand"),
                                  QT_TR_NOOP("Auto-pilot"),    QT_TR_NOOP("Auto-record"),
                                  QT_TR_NOOP("Mobile stream"), QT_TR_NOOP("Enable anti-lag")};
        for (int i = 0; i < 6; ++i)
            p.captionRight(tr(captions[i]), 160, 101 + 22 * i);
        p.line(241);
    }
    {
        TabPainter p(tabs[1]);
        p.captionRight(tr("Source"), 160, 111);
        p.captionRight(tr("Encoder"), 160, 148);
        p.captionRight(tr("Output Resolution"), 160, 173);
        p.captionRight(tr("Output Aspect Ratio"), 160, 198);
        p.captionRight(tr("Target frame rate"), 160, 234);
        p.captionRight(tr("Target bitrate"), 160, 258);
        p.captionRight(tr("Keyframe intervals"), 160, 282);
        p.captionRight(tr("Deinterlacing"), 160, 306);
        p.line(135);
        p.line(222);
        p.frame(166, 169, 31, 18);
        p.unitBox(197, 169, 22, 18, tr("px"), 202, 172);
        p.caption("X", 225, 171, styleSectionLabel);
        p.frame(238, 169, 31, 18);
        p.unitBox(269, 169, 22, 18, tr("px"), 274, 172);
        p.unitBox(264, 230, 27, 18, tr("fps"), 269, 233);
        // The unit's box is wide enough for a longer unit than "kbps"; five digits still fit the field.
        p.frame(166, 254, 80, 18);
        p.unitBox(246, 254, 45, 18, tr("kbps"), 251, 258);
        p.frame(166, 278, 125, 18);
    }
    {
        TabPainter p(tabs[2]);
        p.captionRight(tr("Target bitrate"), 160, 124);
        p.captionRight(tr("Sampling rate"), 160, 148);
        p.captionRight(tr("Channels"), 160, 172);
        p.caption(tr("Open Audio Mixer"), 96, 250);
    }
    {
        TabPainter p(tabs[3]);
        p.caption(tr("Background:"), 42, 266);
        const QImage method = styleFieldLabel.renderText(tr("Effect render method"));
        p.picture(method, 400 - method.width(), 345);
        if (os::isWindowsVersion6())
            p.caption(tr("Switch to Basic scheme"), 42, 318);
        p.frame(150, 141, 33, 18);
        p.unitBox(183, 141, 51, 18, tr("px wide"), 188, 144);
        p.frame(177, 342, 33, 18);
        p.unitBox(210, 342, 51, 18, tr("hours"), 220, 346);
        p.picture(kPlate, W - 168, 98);
        p.picture(":/res/transp/preferences_wnd/highlight_cursor_bk.png", W - 161, 105);
        // Over the plate, or the plate would hide it.
        p.captionCentred(tr("PREVIEW"), W - 166, 126, 204, styleSectionLabel);
    }
    {
        TabPainter p(tabs[4]);
        p.captionRight(tr("Text color"), 160, 108);
        p.captionRight(tr("Position"), 160, 132);
        p.captionRight(tr("Show"), 160, 156);
        p.picture(kPlate, W - 168, 98);
        p.picture(":/res/transp/preferences_wnd/highlight_cursor_game_bk.png", W - 161, 105);
        p.captionCentred(tr("PREVIEW"), W - 166, 126, 204, styleSectionLabel);
        p.picture(QImage(kEditFrame).copy(0, 0, 32, 14), 290, 180);
    }
    {
        TabPainter p(tabs[5]);
        for (int i = 0; i < 11; ++i)
            p.frame(135, 99 + 24 * i, 125, 18);
        p.frame(355, 99, 125, 18);
        const char* captions[] = {QT_TR_NOOP("Broadcast Start"), QT_TR_NOOP("Broadcast Stop"), QT_TR_NOOP("Zoom in"),
                                  QT_TR_NOOP("Zoom out"),        QT_TR_NOOP("Camera"),         QT_TR_NOOP("3D mix"),
                                  QT_TR_NOOP("2D mix"),          QT_TR_NOOP("Capture"),        QT_TR_NOOP("Minimize / HUD"),
                                  QT_TR_NOOP("Green Brackets"),  QT_TR_NOOP("Interactive")};
        for (int i = 0; i < 11; ++i) {
            const QImage picture = styleFieldLabel.renderText(tr(captions[i]));
            p.picture(picture, 128 - picture.width(), 102 + 24 * i);
        }
        const QImage hud = styleFieldLabel.renderText(tr("HUD Position"));
        p.picture(hud, 348 - hud.width(), 102);
    }
    {
        TabPainter p(tabs[6]);
        p.picture(orientationCaption(), 42, 144);
    }
    for (int i = 0; i < kTabCount; ++i)
        m_tabBackgrounds[i] = QPixmap::fromImage(tabs[i]);
}

void SettingsWindow::addToTab(int tab, QWidget* widget)
{
    if (tab >= 1 && tab <= kTabCount)
        m_tabWidgets[tab - 1].push_back(widget);
}

void SettingsWindow::buildTabButtons()
{
    struct {
        EmbeddedButton** button;
        const char* caption;
    } tabs[] = {{&btnTabGeneral, "ZELMORA"},           {&btnTabVideo, QT_TR_NOOP("VIDEO")},
                {&btnTabAudio, QT_TR_NOOP("AUDIO")},   {&btnTabDesktop, QT_TR_NOOP("DESKTOP")},
                {&btnTabGame, QT_TR_NOOP("GAME")},     {&btnTabHotkeys, QT_TR_NOOP("HOTKEYS")},
                {&btnTab3DLive, QT_TR_NOOP("3D LIVE")}};
    int x = 28;
    for (auto& tab : tabs) {
        auto* button = new EmbeddedButton(this);
        button->setImages(kTabPictures[0], kTabPictures[1], kTabPictures[2], kTabPictures[3]);
        button->setCaptionStyles(tr(tab.caption), styleTabCaption, 0xFFAAAAAAu, 0xFFAAAAAAu, 0xFFFFFFFFu,
                                 0xFF444444u);
        button->move(x, 65);
        x += button->width();
        m_tabGroup->addButton(button);
        *tab.button = button;
    }
}

void SettingsWindow::buildLabels()
{
    const QFont font = editFont();
    labelEncoder = new Label(this);
    labelEncoder->setFont(font);
    labelEncoder->setText("H.264 Advanced");
    labelEncoder->setStyleSheet("color: #CCCCCC;");
    labelEncoder->setGeometry(166, 141, 100, 25);
    labelEncoder->hide();
    addToTab(TabVideo, labelEncoder);

    labelBackgroundFile = new Label(this);
    labelBackgroundFile->setFont(font);
    labelBackgroundFile->setText(tr("default"));
    labelBackgroundFile->setStyleSheet("color: white;");
    // Ends where the Load button begins, so a long file name never runs under it.
    labelBackgroundFile->setGeometry(120, 264, 125, 14);
    labelBackgroundFile->hide();
    addToTab(TabDesktop, labelBackgroundFile);

    label3DLiveInfo = new Label(this);
    label3DLiveInfo->setFont(font);
    label3DLiveInfo->setText(tr("Find out more about how to stream in 3D with Zelmora"));
    label3DLiveInfo->setStyleSheet("color: #CCCCCC;");
    label3DLiveInfo->move(42, 120);
    label3DLiveInfo->adjustSize();
    label3DLiveInfo->hide();
    addToTab(Tab3DLive, label3DLiveInfo);

    addHotKeyReachLine();
}

void SettingsWindow::addHotKeyReachLine()
{
    // Made once the keys are known not to reach everywhere: at start-up, or later when the
    // desktop refuses to bind them.
    const QString reach = hotKeyReachNotice(hotKeyReach());
    if (labelHotKeyReach || reach.isEmpty())
        return;
    labelHotKeyReach = new Label(this);
    labelHotKeyReach->setFont(editFont());
    labelHotKeyReach->setText(reach);
    labelHotKeyReach->setStyleSheet("color: #CCCCCC;");
    labelHotKeyReach->move(42, 364);
    labelHotKeyReach->adjustSize();
    labelHotKeyReach->hide();
    addToTab(TabHotkeys, labelHotKeyReach);
}

Button* SettingsWindow::addGreyButton(int x, int y, int w, int h, const QString& text, int tab)
{
    auto* button = new Button(this);
    button->setImages(":/res/transp/button/button.png", ":/res/transp/button/button_h.png",
                      ":/res/transp/button/button_p.png", ":/res/transp/button/button_d.png");
    if (w <= 0 || h <= 0) {
        w = button->width();
        h = button->height();
    }
    button->setGeometryScaled(x, y, w, h);
    button->setCaption(text, &styleSmallButtonCaption, &styleSmallButtonCaptionDisabled);
    button->hide();
    addToTab(tab, button);
    return button;
}

void SettingsWindow::buildButtons()
{
    btnClose = new Button(this);
    btnClose->setImages(kClosePictures[0], kClosePictures[1], kClosePictures[2], kClosePictures[3]);
    btnClose->setGeometryScaled(W - 55, 36, 18, 19);
    btnAbout = new Button(this);
    btnAbout->setImages(kAboutPictures[0], kAboutPictures[1], kAboutPictures[2], kAboutPictures[3]);
    btnAbout->setGeometryScaled(W - 76, 36, 18, 19);
    btnAbout->setToolTip(tr("Show About window"));
    btnConfigure = makeScaledButton(this, kBlueButtonPictures, QRect(36, 383, 184, 26));
    btnConfigure->setCaptionWithIcon(tr("CONFIGURE CHANNEL"), &styleIconButtonCaptionLarge, &styleIconButtonCaption,
                                     ":/res/transp/Icon/arrow.png");
    btnSave = makeScaledButton(this, kGreenButtonPictures, QRect(W - 136, 383, 100, 26));
    btnSave->setCaptionWithIcon(tr("SAVE"), &styleIconButtonCaptionLarge, &styleIconButtonCaption,
                                ":/res/transp/Icon/mark_norm.png");
    btnCancel = makeScaledButton(this, kRedButtonPictures, QRect(W - 242, 383, 100, 26));
    btnCancel->setCaptionWithIcon(tr("CANCEL"), &styleIconButtonCaptionLarge, &styleIconButtonCaption,
                                  ":/res/transp/Icon/cross_norm.png");

    btnVideoSettings = addGreyButton(297, 107, 0, 0, tr("Settings"), TabVideo);
    const int w = btnVideoSettings->width();
    const int h = btnVideoSettings->height();
    btnVideoCropping = addGreyButton(307 + w, 107, w, h, tr("Cropping"), TabVideo);
    btnVideoInputs = addGreyButton(382 + w, 107, w, h, tr("Inputs..."), TabVideo);
    btnCopySource = addGreyButton(375, 168, 114, 20, tr("COPY SOURCE SIZE"), TabVideo);
    btnSaveLogs = addGreyButton(298, 350, btnCopySource->width(), btnCopySource->height(), tr("Save Logs"), TabVideo);
    btnChooseRecordingLocation = addGreyButton(154, 236, 113, 20, tr("Choose Location"), TabDesktop);
    btnLoadBackground = addGreyButton(250, 264, 67, 20, tr("Load"), TabDesktop);
    btnRemoveBackground = addGreyButton(260 + btnLoadBackground->width(), 264, 67, 20, tr("Remove"), TabDesktop);
    btnClearCache = addGreyButton(270 + btnLoadBackground->width() + btnRemoveBackground->width(), 264, 80, 0,
                                  tr("Clear cache"), TabDesktop);

    btnAudioMixerSpawner = new Button(this);
    btnAudioMixerSpawner->setImages(kMixerPictures[0], kMixerPictures[1], kMixerPictures[2], kMixerPictures[3]);
    btnAudioMixerSpawner->setGeometryScaled(66, 246, 24, btnRemoveBackground->height());
    btnAudioMixerSpawner->setToolTip(tr("A click on it will open the mixer (before broadcasting)"));
    btnAudioMixerSpawner->hide();
    addToTab(TabAudio, btnAudioMixerSpawner);
}

EditHotKey* SettingsWindow::addHotKeyEdit(int x, int y, int w, int h)
{
    auto* edit = new EditHotKey(this);
    edit->setFont(editFont());
    edit->setAlignment(Qt::AlignCenter);
    edit->setGeometry(x, y, w, h);
    edit->hide();
    addToTab(TabHotkeys, edit);
    return edit;
}

void SettingsWindow::buildEdits()
{
    const QFont font = editFont();
    auto numeric = [&](int x, int y, int w, int h, int tab, Qt::Alignment align) {
        auto* edit = new Edit(this);
        edit->setFont(font);
        edit->setNumeric(true);
        edit->setAlignment(align);
        edit->setGeometry(x, y, w, h);
        edit->hide();
        addToTab(tab, edit);
        return edit;
    };
    editOutputX = numeric(168, 171, 28, 15, TabVideo, Qt::AlignCenter);
    editOutputY = numeric(240, 171, 28, 15, TabVideo, Qt::AlignCenter);
    auto plain = [&](int x, int y, int w, int h, int maxLength, QValidator* validator) {
        auto* edit = new QLineEdit(this);
        edit->setFont(font);
        edit->setStyleSheet(
            "QLineEdit {border: none;background-color: transparent;color: #D0D0D0;}QLineEdit:disabled {color: "
            "grey;}QMenu {border: none;background-color: black;}QMenu::item {background-color: transparent;color: "
            "white;}QMenu::item:selected:!disabled {color: #316AC5;}QMenu::item:disabled {color: gray;}QMenu::separator "
            "{background: white;height: 1px;}");
        edit->setAttribute(Qt::WA_MacShowFocusRect, false);
        edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        edit->setMaxLength(maxLength);
        if (validator)
            edit->setValidator(validator);
        edit->setGeometry(x, y, w, h);
        edit->hide();
        addToTab(TabVideo, edit);
        return edit;
    };
    editVideoTargetBitrate = plain(168, 256, 77, 15, 5, nullptr);
    editKeyframeInterval = plain(168, 280, 120, 15, 3, m_keyframeValidator);
    editHighlightMouse = numeric(151, 143, 31, 15, TabDesktop, Qt::AlignCenter);
    editRestartStreamInterval = numeric(177, 343, 32, 16, TabDesktop, Qt::AlignCenter);
    // As tall as the frame painted behind it, so its digits are never cut.
    editControlGameFps = numeric(290, 180, 32, 14, TabGame, Qt::AlignLeft | Qt::AlignVCenter);
    editUvCalibration = numeric(458, 145, 30, 16, 0, Qt::AlignCenter);
    editUvCalibration->setAllowMinus(true);

    editBroadcastStart = addHotKeyEdit(141, 100, 115, 18);
    editBroadcastStop = addHotKeyEdit(141, 124, 115, 17);
    editZoomIn = addHotKeyEdit(141, 148, 115, 17);
    editZoomOut = addHotKeyEdit(141, 172, 115, 17);
    editCamera = addHotKeyEdit(141, 196, 115, 17);
    edit3DMix = addHotKeyEdit(141, 220, 115, 17);
    edit2DMix = addHotKeyEdit(141, 244, 115, 17);
    editCapture = addHotKeyEdit(141, 268, 115, 17);
    editMinimize = addHotKeyEdit(141, 292, 115, 17);
    // In its own row's frame, between Minimize and Interactive.
    editGreenBrackets = addHotKeyEdit(141, 316, 115, 17);
    editInteractive = addHotKeyEdit(141, 341, 115, 17);
    editHudPosition = addHotKeyEdit(360, 100, 115, 17);
}

CheckBox* SettingsWindow::addCheckBox(int x, int y, const QString& text, int tab, bool bright)
{
    auto* box = new CheckBox(this);
    box->setGeometry(x, y, 0, 0);
    box->setImages(":/res/transp/button/check_box/check_box_C.png", ":/res/transp/button/check_box/check_box_C_H.png",
                   ":/res/transp/button/check_box/check_box_C_D.png", ":/res/transp/button/check_box/check_box_U.png",
                   ":/res/transp/button/check_box/check_box_U_H.png",
                   ":/res/transp/button/check_box/check_box_U_D.png");
    box->setCaption(text, bright ? styleCheckCaptionBright : styleCheckCaption);
    box->hide();
    addToTab(tab, box);
    return box;
}

void SettingsWindow::buildCheckBoxes()
{
    checkGoLiveAutomatically = addCheckBox(169, 99, tr("Automatically go live when broadcasting"), TabGeneral, true);
    checkOnDemand = addCheckBox(169, 121, tr("Automatically add recordings to on-demand library"), TabGeneral, true);
    checkAutoPilot = addCheckBox(169, 143, tr("Automatically add recordings to auto-pilot"), TabGeneral, true);
    checkChannelPage = addCheckBox(169, 165, tr("Record my live streams"), TabGeneral, true);
    checkIphoneStream = addCheckBox(169, 187, tr("Show in ") + m_mobileHost, TabGeneral, true);
    checkAntiLag = addCheckBox(169, 209, tr("Remove delay from stream"), TabGeneral, true);

    checkLockRatio = addCheckBox(298, 170, tr("Lock Ratio"), TabVideo);
    checkCropSourceToMatch = addCheckBox(298, 196, tr("Crop source to match"), TabVideo);
    checkCropSourceToMatch->setToolTip(tr("Auto crop source to match output aspect ratio"));
    checkDeviceRate = addCheckBox(298, 232, tr("Device rate"), TabVideo);
    checkShowColorCorrection = addCheckBox(80, 338, tr("Show Color Correction window"), TabVideo);

    checkAudioMaster = addCheckBox(66, 280, tr("Adjust recording volume automatically"), TabAudio);

    checkShowMouse = addCheckBox(42, 98, tr("Show mouse"), TabDesktop);
    checkShowPreview = addCheckBox(42, 120, tr("Show preview"), TabDesktop);
    checkShowPreviewInWin = addCheckBox(150, 120, tr("Separate window"), TabDesktop);
    checkHighlightMouse = addCheckBox(42, 142, tr("Highlight mouse"), TabDesktop);
    checkMinimizeWindow = addCheckBox(42, 164, tr("Minimize window when broadcasting"), TabDesktop);
    checkQualitySuggestion = addCheckBox(42, 186, tr("Don't show me any more quality suggestions"), TabDesktop);
    checkLanguage = addCheckBox(42, 208, tr("Language"), TabDesktop);
    checkSaveVideoToFile = addCheckBox(42, 236, tr("Save video to file"), TabDesktop);
    checkOnlyRecordHighestQuality = addCheckBox(274, 236, tr("Only record highest quality"), TabDesktop);
    checkStartCapture2ndMonitor = addCheckBox(42, 290, tr("Start capture 2nd monitor"), TabDesktop);
    checkAeroAlways = addCheckBox(192, 316, tr("Always"), TabDesktop);
    checkAeroNever = addCheckBox(258, 316, tr("Never"), TabDesktop);
    checkAeroAsk = addCheckBox(320, 316, tr("Ask"), TabDesktop);
    for (CheckBox* radio : {checkAeroAlways, checkAeroNever, checkAeroAsk})
        radio->setImages(":/res/transp/button/radio_check/radio_check_c.png",
                         ":/res/transp/button/radio_check/radio_check_c.png",
                         ":/res/transp/button/radio_check/radio_check_d.png",
                         ":/res/transp/button/radio_check/radio_check_u.png",
                         ":/res/transp/button/radio_check/radio_check_u_h.png",
                         ":/res/transp/button/radio_check/radio_check_d.png");
    checkRestartStream = addCheckBox(42, 342, tr("Restart stream every"), TabDesktop);

    checkHookedProcess = addCheckBox(166, 154, tr("Hooked process"), TabGame);
    checkFPS = addCheckBox(166, 178, tr("Control game FPS"), TabGame);
    checkControlAllowInteractive = addCheckBox(166, 202, tr("Allow interactive chat in DX games"), TabGame);
    checkControlAllowInteractive->setToolTip(studioText(QT_TRANSLATE_NOOP(
        "GlobalCommander",
        "Warning: Allowing interactive chat in non-certified games might crash your game.||Use with caution.")));

    check3DStreaming = addCheckBox(42, 98, tr("Enable 3D Live streaming using red/cyan glasses"), Tab3DLive);
    check3DStreaming->setToolTip(
        tr("This option converts your video input from side by side 3D to anaglyth 3D (red/cyan glasses)"));

    checkAllowSpiking = addCheckBox(298, 256, tr("Allow spiking"), 0);
    checkAllowSpiking->setToolTip(tr("Higher quality but requires more bandwidth"));
    checkUseLogServer = addCheckBox(168, 350, tr("Use log server"), 0);
    checkUseHardwareAcceleration = addCheckBox(42, 164, tr("Use hardware acceleration"), 0);
    checkCameraAudio = addCheckBox(411, 101, tr("Mute"), 0);
    checkScreenAudio = addCheckBox(411, 123, tr("Screen Audio"), 0);
    checkAutoMix = addCheckBox(146, 145, tr("Auto mix"), 0);
    checkAutoMix->setToolTip(studioText(QT_TRANSLATE_NOOP(
        "GlobalCommander", "Mix will change according to broadcasting mode.||On Camera mode, broadcast "
                           "Camera Audio only.||On all other modes, broadcast a 50:50 mix of Camera and "
                           "Screen Audio sources.")));
    checkSlowMode = addCheckBox(146, 193, tr("Slow mode"), 0);
}

void SettingsWindow::buildWebView()
{
    webPreferences = WebView::create(this);
    webPreferences->setGeometry(36, 246, W - 71, 121);
    webPreferences->setDelegateLinks(true);
    webPreferences->hide();
    addToTab(TabGeneral, webPreferences);
    connect(webPreferences, &WebView::linkClicked, this, &SettingsWindow::onLinkClicked);
}

void SettingsWindow::buildSliders()
{
    auto slider = [&](int y) {
        auto* s = new Slider(Qt::Horizontal, this);
        s->setRange(0, 1023);
        s->setGrooveImage(":/res/transp/slider/bk.png");
        s->setHandleImages(":/res/transp/slider/btn.png", ":/res/transp/slider/btn_h.png",
                           ":/res/transp/slider/btn_p.png", ":/res/transp/slider/btn_d.png");
        s->setGeometry(276, y, 0, 0);
        s->hide();
        return s;
    };
    sliderCameraVolume = slider(99);
    sliderScreenVolume = slider(121);
}

QComboBox* SettingsWindow::addCombo(int x, int y, int w, int h, int tab, bool editable)
{
    QComboBox* combo = createComboBox(this, editable);
    combo->setGeometry(x, y, w, h);
    combo->setMaxVisibleItems(16);
    combo->hide();
    addToTab(tab, combo);
    return combo;
}

void SettingsWindow::buildComboBoxes()
{
    comboVideoSource = addCombo(166, 107, 125, 20, TabVideo);
    comboVideoSource->setToolTip(tr("Video source device"));
    comboAspectRatio = addCombo(166, 194, 125, 20, TabVideo);
    comboAspectRatio->setMaxVisibleItems(10);
    editVideoTargetFrameRate = addCombo(166, 229, 97, 20, TabVideo, true);
    editVideoTargetFrameRate->setMaxVisibleItems(10);
    editVideoTargetFrameRate->addItems({"25", "29.97", "30", "50", "59.94", "60"});
    editVideoTargetFrameRate->lineEdit()->setMaxLength(5);
    editVideoTargetFrameRate->lineEdit()->setValidator(m_frameRateValidator);
    comboDeinterlacing = addCombo(166, 302, 125, 20, TabVideo);

    comboAudioTargetBitrate = addCombo(166, 121, 100, 20, TabAudio);
    comboSamplingRate = addCombo(166, 145, 100, 20, TabAudio);
    comboAudioChannels = addCombo(166, 169, 100, 20, TabAudio);
    for (QComboBox* combo : {comboAudioTargetBitrate, comboSamplingRate, comboAudioChannels})
        combo->show();

    comboLanguage = addCombo(140, 208, 125, 20, TabDesktop);
    for (const tables::Language& language : tables::kLanguages)
        comboLanguage->addItem(language.name);
    comboEffectRenderMethod = addCombo(405, 342, 90, 20, TabDesktop);

    comboTextColor = addCombo(166, 104, 145, 20, TabGame);
    comboIconPosition = addCombo(166, 128, 145, 20, TabGame);
    comboIconPosition->setToolTip(tr("Icon position"));

    combo3DOrientation = addCombo(m_orientationComboX, 139, 125, 20, Tab3DLive);
    combo3DOrientation->setMaxVisibleItems(4);
    combo3DOrientation->addItem(tr("Left and right"), 1);
    combo3DOrientation->addItem(tr("Top and bottom"), 2);
    combo3DOrientation->addItem(tr("Right and left"), 3);
    combo3DOrientation->addItem(tr("Bottom and top"), 4);
    combo3DOrientation->resize(std::max(125, combo3DOrientation->sizeHint().width()), 20);
}

void SettingsWindow::showTab(int tab)
{
    if (tab >= 1 && tab <= kTabCount) {
        m_backgroundTab = tab - 1;
        if (tab == TabGeneral)
            loadPreferencesPage();
        if (tab == TabHotkeys)
            addHotKeyReachLine();
        for (QWidget* widget : m_tabWidgets[tab - 1]) {
            if (widget->isHidden())
                widget->show();
        }
    }
    repaint();
}

void SettingsWindow::hideTab(int tab)
{
    if (tab < 1 || tab > kTabCount)
        return;
    for (QWidget* widget : m_tabWidgets[tab - 1]) {
        if (!widget->isHidden())
            widget->hide();
    }
}

void SettingsWindow::selectTab(int tab)
{
    if (tab == m_currentTab)
        return;
    hideTab(m_currentTab);
    m_currentTab = tab;
    showTab(tab);
    if (m_pressHandler)
        m_pressHandler->invoke();
}

QString SettingsWindow::preferencesPageUrl() const
{
    std::string channel, user, password;
    if (m_page.global) {
        channel = m_page.global->getRtmpQuorvanChannel();
        user = m_page.global->getUserName();
        password = m_page.global->getPassword();
    }
    auto encoded = [](const std::string& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(text)));
    };
    return m_page.webSite + "/modules/preferences?channel=" + encoded(channel) + "&userName=" + encoded(user) +
           "&password=" + encoded(encodeBase64Xml(password));
}

void SettingsWindow::loadPreferencesPage()
{
    if (!webPreferences)
        return;
    const QString address = preferencesPageUrl();
    if (address != m_lastPageUrl) {
        const std::string channel = m_page.global ? m_page.global->getRtmpQuorvanChannel() : std::string();
        const QString shown = QString::fromStdString(channel).toHtmlEscaped();
        webPreferences->setHtml("<html><body><p><font size='1' face='verdana' color='white'>" + tr("Loading") + " " +
                                    shown + "...</font></p></body></html>",
                                QUrl());
        webPreferences->load(QUrl(address));
        m_lastPageUrl = address;
    }
    webPreferences->show();
}

void SettingsWindow::onLinkClicked(const QUrl& url)
{
    m_clickedLink = url.toString();
    if (m_linkHandler)
        m_linkHandler->invoke();
}

QSize SettingsWindow::sizeHint() const
{
    return QSize(kWidth, kHeight);
}

QRect SettingsWindow::dragArea() const
{
    return QRect(25, 0, width() - 50, 65);
}

bool SettingsWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && m_activateHandler)
        m_activateHandler->invoke();
    else if (event->type() == QEvent::WindowDeactivate && m_deactivateHandler)
        m_deactivateHandler->invoke();
    return TopLevelWindow::event(event);
}

void SettingsWindow::mousePressEvent(QMouseEvent* event)
{
    if (m_pressHandler)
        m_pressHandler->invoke();
    TopLevelWindow::mousePressEvent(event);
}

void SettingsWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging() && m_dragHandler)
        m_dragHandler->invoke();
    TopLevelWindow::mouseMoveEvent(event);
}

void SettingsWindow::paintEvent(QPaintEvent* event)
{
    const QRect area = event->rect();
    if (area.width() == 10 && area.height() == 18)
        return;
    paintBackgrounds();
    QPainter painter(this);
    painter.drawPixmap(area, m_tabBackgrounds[m_backgroundTab], area);
    auto centred = [&](const QImage& image, int x, int y) {
        painter.drawImage(x - image.width() / 2, y - image.height() / 2, image);
    };
    if (m_currentTab == TabDesktop) {
        const int x = W - 76;
        if (checkHighlightMouse && checkHighlightMouse->isChecked())
            centred(m_scaledHighlightCursor, x, 140);
        if (checkShowMouse && checkShowMouse->isChecked())
            centred(m_mouseCursor, x + 4, 149);
        if (checkShowPreview && checkShowPreview->isChecked())
            centred(m_cameraCursor, x - 72, 187);
    } else if (m_currentTab == TabGame) {
        static constexpr QPoint kPositions[] = {{494, 109}, {587, 109}, {494, 178}, {587, 178},
                                                {587, 143}, {494, 143}, {540, 109}, {540, 178}};
        if (m_iconPosition >= 0 && m_iconPosition < 8)
            painter.drawImage(kPositions[m_iconPosition], m_gamePreviewLabel);
    }
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    m_shown = true;
    if (webPreferences && m_currentTab == TabGeneral)
        loadPreferencesPage();
    if (m_showHandler)
        m_showHandler->invoke();
    TopLevelWindow::showEvent(event);
}

void SettingsWindow::hideEvent(QHideEvent* event)
{
    m_shown = false;
    if (m_hideHandler)
        m_hideHandler->invoke();
    TopLevelWindow::hideEvent(event);
}
