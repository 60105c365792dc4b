#pragma once
// The preferences window: a frameless 651 x 447 window with seven tabs (ZELMORA, VIDEO, AUDIO,
// DESKTOP, GAME, HOTKEYS, 3D LIVE), each with its own background picture holding the tab's
// captions and frames, and the buttons CONFIGURE CHANNEL, SAVE and CANCEL under them. It only
// builds and shows controls: its controller (SettingsCommander) fills and reads them directly
// through the members below and installs the window's callbacks. The one thing the window
// reads itself is the address of the channel's preferences page on the General tab.
#include "ui/kit/TopLevelWindow.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

class Button;
class CheckBox;
class Edit;
class EditHotKey;
class EmbeddedButton;
class GroupBox;
class HandledEvent;
class Label;
class QComboBox;
class QDoubleValidator;
class QIntValidator;
class QLineEdit;
class Slider;
class WebView;

namespace settings {
class SettingsBase;
}

using WidgetList = std::vector<QWidget*>;

class SettingsWindow : public TopLevelWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 651;
    static constexpr int kHeight = 447;
    static constexpr int kTabCount = 7;
    enum Tab : int { TabGeneral = 1, TabVideo, TabAudio, TabDesktop, TabGame, TabHotkeys, Tab3DLive };
    // Where the General tab's page comes from: the service's web site over plain HTTP (its
    // address without a trailing "/") and the global section with channel, user and password.
    struct PageSource {
        QString webSite = "http://www.zelmora.com";
        std::shared_ptr<settings::SettingsBase> global;
    };

    explicit SettingsWindow(QWidget* parent);
    SettingsWindow(QWidget* parent, PageSource page, const QString& mobileHost);
    ~SettingsWindow() override;

    void showTab(int tab);
    void hideTab(int tab);
    void selectTab(int tab);
    void loadPreferencesPage();
    // The address of the channel's preferences page for the current settings.
    QString preferencesPageUrl() const;

    int currentTab() const { return m_currentTab; }
    void setCurrentTab(int tab) { m_currentTab = tab; }
    bool shown() const { return m_shown; }
    const QString& clickedLink() const { return m_clickedLink; }
    const QString& lastPageUrl() const { return m_lastPageUrl; }
    const WidgetList& tabWidgets(int tab) const { return m_tabWidgets[tab - 1]; }
    int iconPosition() const { return m_iconPosition; }
    void setIconPosition(int position) { m_iconPosition = position; }
    const QImage& highlightCursor() const { return m_highlightCursor; }
    void setScaledHighlightCursor(const QImage& image) { m_scaledHighlightCursor = image; }
    const QImage& scaledHighlightCursor() const { return m_scaledHighlightCursor; }
    QIntValidator* bitrateValidator() const { return m_bitrateValidator; }
    int orientationComboX() const { return m_orientationComboX; }
    // The tabs' background pictures are painted when the window is first drawn.
    bool tabBackgroundsPainted() const { return m_backgroundsPainted; }
    QSize sizeHint() const override;
    QRect dragArea() const override;

    // Callbacks, owned by the controller.
    HandledEvent* m_pressHandler = nullptr;
    HandledEvent* m_dragHandler = nullptr;
    HandledEvent* m_showHandler = nullptr;
    HandledEvent* m_hideHandler = nullptr;
    HandledEvent* m_linkHandler = nullptr;
    HandledEvent* m_activateHandler = nullptr;
    HandledEvent* m_deactivateHandler = nullptr;

    // Window-wide controls.
    Button* btnClose = nullptr;
    Button* btnAbout = nullptr;
    Button* btnConfigure = nullptr;
    Button* btnSave = nullptr;
    Button* btnCancel = nullptr;
    EmbeddedButton* btnTabGeneral = nullptr;
    EmbeddedButton* btnTabVideo = nullptr;
    EmbeddedButton* btnTabAudio = nullptr;
    EmbeddedButton* btnTabDesktop = nullptr;
    EmbeddedButton* btnTabGame = nullptr;
    EmbeddedButton* btnTabHotkeys = nullptr;
    EmbeddedButton* btnTab3DLive = nullptr;

    // General.
    CheckBox* checkGoLiveAutomatically = nullptr;
    CheckBox* checkOnDemand = nullptr;
    CheckBox* checkAutoPilot = nullptr;
    CheckBox* checkChannelPage = nullptr;
    CheckBox* checkIphoneStream = nullptr;
    CheckBox* checkAntiLag = nullptr;
    WebView* webPreferences = nullptr;

    // Video.
    QComboBox* comboVideoSource = nullptr;
    Button* btnVideoSettings = nullptr;
    Button* btnVideoCropping = nullptr;
    Button* btnVideoInputs = nullptr;
    Label* labelEncoder = nullptr;
    Edit* editOutputX = nullptr;
    Edit* editOutputY = nullptr;
    Button* btnCopySource = nullptr;
    CheckBox* checkLockRatio = nullptr;
    QComboBox* comboAspectRatio = nullptr;
    CheckBox* checkCropSourceToMatch = nullptr;
    QComboBox* editVideoTargetFrameRate = nullptr;
    CheckBox* checkDeviceRate = nullptr;
    QLineEdit* editVideoTargetBitrate = nullptr;
    QLineEdit* editKeyframeInterval = nullptr;
    QComboBox* comboDeinterlacing = nullptr;
    CheckBox* checkShowColorCorrection = nullptr;
    Button* btnSaveLogs = nullptr;

    // Audio.
    QComboBox* comboAudioTargetBitrate = nullptr;
    QComboBox* comboSamplingRate = nullptr;
    QComboBox* comboAudioChannels = nullptr;
    Button* btnAudioMixerSpawner = nullptr;
    CheckBox* checkAudioMaster = nullptr;

    // Desktop.
    CheckBox* checkShowMouse = nullptr;
    CheckBox* checkShowPreview = nullptr;
    CheckBox* checkShowPreviewInWin = nullptr;
    CheckBox* checkHighlightMouse = nullptr;
    Edit* editHighlightMouse = nullptr;
    CheckBox* checkMinimizeWindow = nullptr;
    CheckBox* checkQualitySuggestion = nullptr;
    CheckBox* checkLanguage = nullptr;
    QComboBox* comboLanguage = nullptr;
    CheckBox* checkSaveVideoToFile = nullptr;
    Button* btnChooseRecordingLocation = nullptr;
    CheckBox* checkOnlyRecordHighestQuality = nullptr;
    Label* labelBackgroundFile = nullptr;
    Button* btnLoadBackground = nullptr;
    Button* btnRemoveBackground = nullptr;
    Button* btnClearCache = nullptr;
    CheckBox* checkStartCapture2ndMonitor = nullptr;
    CheckBox* checkAeroAlways = nullptr;
    CheckBox* checkAeroNever = nullptr;
    CheckBox* checkAeroAsk = nullptr;
    CheckBox* checkRestartStream = nullptr;
    Edit* editRestartStreamInterval = nullptr;
    QComboBox* comboEffectRenderMethod = nullptr;

    // Game.
    QComboBox* comboTextColor = nullptr;
    QComboBox* comboIconPosition = nullptr;
    CheckBox* checkHookedProcess = nullptr;
    CheckBox* checkFPS = nullptr;
    Edit* editControlGameFps = nullptr;
    CheckBox* checkControlAllowInteractive = nullptr;

    // Hotkeys.
    EditHotKey* editBroadcastStart = nullptr;
    EditHotKey* editBroadcastStop = nullptr;
    EditHotKey* editZoomIn = nullptr;
    EditHotKey* editZoomOut = nullptr;
    EditHotKey* editCamera = nullptr;
    EditHotKey* edit3DMix = nullptr;
    EditHotKey* edit2DMix = nullptr;
    EditHotKey* editCapture = nullptr;
    EditHotKey* editMinimize = nullptr;
    EditHotKey* editGreenBrackets = nullptr;
    EditHotKey* editInteractive = nullptr;
    EditHotKey* editHudPosition = nullptr;

    // 3D Live.
    CheckBox* check3DStreaming = nullptr;
    Label* label3DLiveInfo = nullptr;
    // On a Wayland desktop without global shortcuts, or whose portal refused them: how the hot
    // keys behave; null elsewhere.
    Label* labelHotKeyReach = nullptr;
    QComboBox* combo3DOrientation = nullptr;

    // In no tab: built hidden, never shown; filled and read all the same.
    CheckBox* checkAllowSpiking = nullptr;
    CheckBox* checkUseLogServer = nullptr;
    CheckBox* checkUseHardwareAcceleration = nullptr;
    CheckBox* checkCameraAudio = nullptr;
    CheckBox* checkScreenAudio = nullptr;
    CheckBox* checkAutoMix = nullptr;
    CheckBox* checkSlowMode = nullptr;
    Slider* sliderCameraVolume = nullptr;
    Slider* sliderScreenVolume = nullptr;
    Edit* editUvCalibration = nullptr;

public slots:
    void onLinkClicked(const QUrl& url);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paintBackgrounds();
    void buildTabButtons();
    void buildLabels();
    void addHotKeyReachLine();
    void buildButtons();
    void buildEdits();
    void buildCheckBoxes();
    void buildWebView();
    void buildSliders();
    void buildComboBoxes();
    CheckBox* addCheckBox(int x, int y, const QString& text, int tab, bool bright = false);
    Button* addGreyButton(int x, int y, int w, int h, const QString& text, int tab);
    EditHotKey* addHotKeyEdit(int x, int y, int w, int h);
    QComboBox* addCombo(int x, int y, int w, int h, int tab, bool editable = false);
    void addToTab(int tab, QWidget* widget);

    PageSource m_page;
    QString m_mobileHost;
    QString m_clickedLink;
    bool m_shown = false;
    QPixmap m_tabBackgrounds[kTabCount];
    bool m_backgroundsPainted = false;
    int m_backgroundTab = 0; // the index of the background drawn
    QImage m_highlightCursor;
    QImage m_scaledHighlightCursor;
    QImage m_cameraCursor;
    QImage m_mouseCursor;
    QImage m_gamePreviewLabel;
    int m_iconPosition = 8;
    QString m_lastPageUrl;
    QDoubleValidator* m_frameRateValidator = nullptr;
    QIntValidator* m_bitrateValidator = nullptr;
    QIntValidator* m_keyframeValidator = nullptr;
    WidgetList m_tabWidgets[kTabCount];
    int m_currentTab = 0;
    std::unique_ptr<GroupBox> m_tabGroup;
    int m_orientationComboX = 0;
};
