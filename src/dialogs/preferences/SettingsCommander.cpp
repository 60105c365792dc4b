#include "dialogs/preferences/SettingsCommander.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "core/tables/StaticTables.h"
#include "core/text/TextHelpers.h"
#include "dialogs/preferences/BoundControls.h"
#include "dialogs/preferences/SettingsWindow.h"
#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Edit.h"
#include "ui/kit/HotKeyValue.h"
#include "ui/kit/Label.h"
#include "ui/kit/Slider.h"
#include "ui/kit/WebView.h"

#include <QComboBox>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>

using settings::SettingsBase;

namespace {

// The names are translated in the shared context of constant texts.
constexpr const char* kIconPositions[] = {
    QT_TRANSLATE_NOOP("TranslateConst", "Upper left"),   QT_TRANSLATE_NOOP("TranslateConst", "Upper right"),
    QT_TRANSLATE_NOOP("TranslateConst", "Bottom left"),  QT_TRANSLATE_NOOP("TranslateConst", "Bottom right"),
    QT_TRANSLATE_NOOP("TranslateConst", "Middle right"), QT_TRANSLATE_NOOP("TranslateConst", "Middle left"),
    QT_TRANSLATE_NOOP("TranslateConst", "Middle up"),    QT_TRANSLATE_NOOP("TranslateConst", "Middle down"),
    QT_TRANSLATE_NOOP("TranslateConst", "None")};
struct TextColour {
    const char* name;
    const char* icon;
};
constexpr TextColour kTextColours[] = {
    {QT_TRANSLATE_NOOP("TranslateConst", "Status dependent"), ":/res/transp/combo_box/status_dep_color.png"},
    {QT_TRANSLATE_NOOP("TranslateConst", "White"), ":/res/transp/combo_box/white_color.png"},
    {QT_TRANSLATE_NOOP("TranslateConst", "Red"), ":/res/transp/combo_box/red_color.png"},
    {QT_TRANSLATE_NOOP("TranslateConst", "Yellow"), ":/res/transp/combo_box/yellow_color.png"},
    {QT_TRANSLATE_NOOP("TranslateConst", "Blue"), ":/res/transp/combo_box/blue_color.png"},
    {QT_TRANSLATE_NOOP("TranslateConst", "Green"), ":/res/transp/combo_box/green_color.png"},
};
constexpr int kSamplingRates[] = {22050, 44100, 48000, 96000};

// The render methods of the Desktop tab, as effect_render_mothod stores them.
enum RenderMethod : int {
    RenderSimple = 1,
    RenderSoftware = 2,
    RenderOpenGl = 3,
    RenderDirectX10 = 4,
};

QString fileNamePart(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

const SettingsCommander::HotKeySlot SettingsCommander::kHotKeySlots[12] = {
    {&SettingsWindow::editBroadcastStart, 0, "SH_RECORD"},
    {&SettingsWindow::editBroadcastStop, 1, "SH_STOP"},
    {&SettingsWindow::editZoomIn, 2, "SH_ZOOMIN"},
    {&SettingsWindow::editZoomOut, 3, "SH_ZOOMOUT"},
    {&SettingsWindow::editCamera, 11, "SH_WEBCAM_ONLY"},
    {&SettingsWindow::edit2DMix, 9, "SH_DESKTOP_WEB"},
    {&SettingsWindow::edit3DMix, 10, "SH_DESKTOP_WEB_3D"},
    {&SettingsWindow::editCapture, 8, "SH_DESKTOP"},
    {&SettingsWindow::editMinimize, 12, "SH_MINIMIZE"},
    {&SettingsWindow::editGreenBrackets, 13, "SH_GREENBRACKETS"},
    {&SettingsWindow::editInteractive, 17, "SH_INTERACTIVE"},
    {&SettingsWindow::editHudPosition, 18, "SH_HUD_POSITION"},
};

struct SettingsCommander::Handled : CommandList<Traced<QuitCmd, DeviceStateEventCmd>> {};

SettingsCommander::SettingsCommander(CommandTarget* parent, const char* name, Seams seams)
    : QObject(nullptr), WindowController(parent, name), m_seams(std::move(seams))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(CommanderKind::Settings);
    log("SettingsCommander:: Load Settings");
}

SettingsCommander::~SettingsCommander()
{
    // The window goes while the callbacks it holds are still alive.
    m_window.reset();
}

settings::QuorvanSettings* SettingsCommander::root() const
{
    return m_seams.settings ? m_seams.settings() : nullptr;
}

bool SettingsCommander::saveAllSettings()
{
    if (m_seams.saveAll)
        return m_seams.saveAll();
    settings::QuorvanSettings* r = root();
    return r && r->saveAll();
}

void SettingsCommander::run(Command& command)
{
    CommandTarget* target = m_seams.commandRoot ? m_seams.commandRoot : CommandTarget::root();
    if (target)
        target->execCommand(&command);
}

void SettingsCommander::messageBox(const QString& title, const QString& text)
{
    MessageBoxCmd box;
    box.title = title;
    box.text = text;
    box.kind = MessageBoxKind::Ok;
    run(box);
}

void SettingsCommander::initialize()
{
    ShowInitializingProgressCmd progress(
        studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Settings Window")));
    run(progress);
    log("SettingsCommander:: Initialize");
    if (!m_window && root()) {
        SettingsWindow::PageSource page;
        page.webSite = m_seams.webSite;
        page.global = root()->getGlobalSettings();
        m_window = std::make_unique<SettingsWindow>(nullptr, std::move(page), m_seams.mobileHost);
        m_window->hide();
        attachWindow(HubWindow::Preferences, m_window.get());
    }
    m_iconPositionNames.clear();
    for (const char* name : kIconPositions)
        m_iconPositionNames << translateConst(name);
    m_textColourNames.clear();
    for (const TextColour& colour : kTextColours)
        m_textColourNames << translateConst(colour.name);
    m_stereoText = tr("stereo");
    m_monoText = tr("mono");
    if (m_window) {
        installWindowHandlers();
        connectSignals();
        fillControls();
    }
    TestCmd test(static_cast<CommandTarget*>(this), UiController::Preferences);
    run(test);
}

void SettingsCommander::installWindowHandlers()
{
    SettingsWindow* w = m_window.get();
    w->m_pressHandler = &m_pressHandler;
    w->m_dragHandler = &m_dragHandler;
    w->m_showHandler = &m_showHandler;
    w->m_hideHandler = &m_hideHandler;
    w->m_linkHandler = &m_linkHandler;
    w->m_activateHandler = &m_activateHandler;
    w->m_deactivateHandler = &m_deactivateHandler;
    w->sliderCameraVolume->valueChangedHandler = &m_cameraVolumeHandler;
    w->sliderScreenVolume->valueChangedHandler = &m_screenVolumeHandler;
}

void SettingsCommander::on(const QuitCmd&)
{
    if (m_window)
        m_window->close();
}

void SettingsCommander::on(const DeviceStateEventCmd& event)
{
    if (!m_window || !m_window->shown())
        return;
    if (event.state == DeviceState::Arrived) {
        m_selectedDevice = event.device;
        fillVideoSources();
    } else if (event.state == DeviceState::Removed) {
        fillVideoSources();
    }
}

bool SettingsCommander::isWindowVisible(HubWindow window) const
{
    if (window == HubWindow::Preferences)
        return m_window && m_window->shown();
    return WindowController::isWindowVisible(window);
}

void SettingsCommander::beforeShow(HubWindow window)
{
    if (window == HubWindow::Preferences && m_window)
        fillControls();
}

void SettingsCommander::afterShow(HubWindow window, BroadcastState)
{
    if (window != HubWindow::Preferences || !m_window)
        return;
    // The first showing opens on the General tab with its button checked.
    if (m_window->currentTab() == 0) {
        m_window->setCurrentTab(SettingsWindow::TabGeneral);
        m_window->showTab(SettingsWindow::TabGeneral);
        for (int tab : {3, 4, 5, 6, 2})
            m_window->hideTab(tab);
        m_window->btnTabGeneral->click();
    }
    m_window->repaint();
}

namespace {
constexpr char kVideoSaveFolderKey[] = "video_save_folder";
constexpr char kAudioMasterVolumeKey[] = "AudioMasterVolume";
constexpr char kIconPositionKey[] = "iconposition";
constexpr char kCaptureDeviceKey[] = "capture_device";

std::string storedText(settings::SettingsBase& section, const char* key)
{
    std::string text;
    section.tryGetText(text, key);
    return text;
}

void putBack(settings::SettingsBase& section, const char* key, const std::string& text)
{
    if (storedText(section, key) != text)
        section.setText(key, text);
}
} // namespace

void SettingsCommander::takeOpeningValues()
{
    settings::QuorvanSettings* r = root();
    if (!r)
        return;
    auto global = r->getGlobalSettings();
    m_opening.taken = true;
    global->getVideoSaveFolder(); // from now on the key is in the file, empty or not
    m_opening.videoSaveFolder = storedText(*global, kVideoSaveFolderKey);
    m_opening.audioMasterVolume = storedText(*global, kAudioMasterVolumeKey);
    m_opening.iconPosition = storedText(*r->getGameCaptureSettings(), kIconPositionKey);
    m_opening.captureDevice = storedText(*global, kCaptureDeviceKey);
    m_opening.channels = r->getCurrentGeneralSettings()->getAudioNumChannels();
}

void SettingsCommander::restoreOpeningValues()
{
    settings::QuorvanSettings* r = root();
    if (!r || !m_opening.taken)
        return;
    auto global = r->getGlobalSettings();
    putBack(*global, kVideoSaveFolderKey, m_opening.videoSaveFolder);
    putBack(*global, kAudioMasterVolumeKey, m_opening.audioMasterVolume);
    putBack(*r->getGameCaptureSettings(), kIconPositionKey, m_opening.iconPosition);
    if (m_opening.channels != -1 && r->getCurrentGeneralSettings()->getAudioNumChannels() != m_opening.channels)
        r->getCurrentGeneralSettings()->setAudioNumChannels(m_opening.channels);
    if (storedText(*global, kCaptureDeviceKey) != m_opening.captureDevice) {
        global->setText(kCaptureDeviceKey, m_opening.captureDevice);
        SelectedDeviceChangedCmd changed;
        run(changed);
    }
}

void SettingsCommander::fillControls()
{
    settings::QuorvanSettings* r = root();
    SettingsWindow* w = m_window.get();
    if (!r || !w)
        return;
    const int level = r->getCurrentLevel();
    m_multiStream = settings::QuorvanSettings::isMultiStreamLevel(level);
    fillChoiceItems();
    prefs::fillBoundControls(*w, *r, level);
    fillVideoControls(level);
    fillAudioControls(level);
    fillDesktopControls();
    fillGameControls();
    fillHotKeys();
    w->combo3DOrientation->setEnabled(w->check3DStreaming->isChecked());
    takeOpeningValues();
}

void SettingsCommander::fillChoiceItems()
{
    SettingsWindow* w = m_window.get();
    auto global = root()->getGlobalSettings();
    w->comboDeinterlacing->clear();
    w->comboDeinterlacing->addItem(tr("No"), 0);
    w->comboDeinterlacing->addItem(tr("Yes"), 1);

    w->comboSamplingRate->clear();
    if (m_multiStream)
        w->comboSamplingRate->addItem(tr("Auto"), 0);
    for (int rate : kSamplingRates)
        w->comboSamplingRate->addItem(QString::number(rate), rate);

    // A renderer that crashed the program once is not offered again.
    w->comboEffectRenderMethod->clear();
    const bool version6 = m_seams.windowsVersion6 && m_seams.windowsVersion6();
    if (!global->getDirectx10RenderCrashFail() && version6)
        w->comboEffectRenderMethod->addItem(tr("DirectX10"), int(RenderDirectX10));
    if (!global->getOpenglCrashFail())
        w->comboEffectRenderMethod->addItem(tr("OpenGl"), int(RenderOpenGl));
    w->comboEffectRenderMethod->addItem(tr("Software"), int(RenderSoftware));
    w->comboEffectRenderMethod->addItem(tr("Simple"), int(RenderSimple));

    w->comboIconPosition->clear();
    for (int i = 0; i < m_iconPositionNames.size(); ++i)
        w->comboIconPosition->addItem(m_iconPositionNames[i], i);
    w->comboTextColor->clear();
    for (int i = 0; i < m_textColourNames.size(); ++i)
        w->comboTextColor->addItem(QIcon(QPixmap(kTextColours[i].icon, "PNG")), m_textColourNames[i], i);
}

void SettingsCommander::fillVideoControls(int level)
{
    settings::QuorvanSettings* r = root();
    SettingsWindow* w = m_window.get();
    auto global = r->getGlobalSettings();
    auto general = r->getGeneralSettings(level);
    // A multi-stream level's streams keep their own sizes, bitrates and key-frame intervals.
    w->checkLockRatio->setChecked(global->getKeepRatio());
    w->checkLockRatio->setEnabled(!m_multiStream);
    updateCopySourceButton();
    showOutputSize(general->getWidgetWidth(), general->getWidgetHeight());

    m_targetFrameRate = general->getFramesPerSecond();
    m_shownFrameRate = m_targetFrameRate;
    w->editVideoTargetFrameRate->setEnabled(!w->checkDeviceRate->isChecked());
    if (!w->checkDeviceRate->isChecked())
        showFrameRate(m_targetFrameRate);

    if (m_multiStream) {
        w->editVideoTargetBitrate->setValidator(nullptr);
        w->editVideoTargetBitrate->setEnabled(false);
        w->editVideoTargetBitrate->setText("--");
    } else {
        w->editVideoTargetBitrate->setValidator(w->bitrateValidator());
        w->editVideoTargetBitrate->setEnabled(true);
        w->editVideoTargetBitrate->setText(QString::number(r->getH264Settings(level)->getVideoBitrate()));
    }
    w->editKeyframeInterval->setText(QString::number(general->getKeyFramesEvery()));
    w->editKeyframeInterval->setEnabled(!m_multiStream);

    w->checkUseLogServer->setChecked(global->getPublishToTestServer());

    m_selectedDevice = global->getCaptureDevice();
    fillVideoSources();
}

void SettingsCommander::showOutputSize(int width, int height)
{
    SettingsWindow* w = m_window.get();
    if (m_multiStream) {
        w->editOutputX->setText("--");
        w->editOutputY->setText("--");
    } else {
        w->editOutputX->setText(QString::number(width));
        w->editOutputY->setText(QString::number(height));
    }
    w->editOutputX->setEnabled(!m_multiStream);
    w->editOutputY->setEnabled(!m_multiStream);

    w->comboAspectRatio->clear();
    for (const tables::AspectPreset& preset : tables::kAspectPresets)
        w->comboAspectRatio->addItem(preset.name, preset.code);
    setCustomAspectText(1.0);
    selectAspectForSize(width, height);
    w->comboAspectRatio->setEnabled(true);
}

void SettingsCommander::fillAudioControls(int level)
{
    SettingsWindow* w = m_window.get();
    auto general = root()->getGeneralSettings(level);
    w->comboAudioChannels->clear();
    w->comboAudioChannels->addItem(m_stereoText);
    w->comboAudioChannels->addItem(m_monoText);
    const int storedChannels = general->getAudioNumChannels();
    w->comboAudioChannels->setCurrentIndex(storedChannels == 2 ? 0 : 1);

    fillAudioBitrates(general->getAudioSamplesPerSeconds(), storedChannels);
    w->comboAudioTargetBitrate->setEnabled(!m_multiStream);
    w->comboAudioChannels->setEnabled(true);
    // Shown only: the mixer window keeps it.
    w->checkAutoMix->setChecked(root()->getGlobalSettings()->getAudioAutoMix());
}

void SettingsCommander::fillDesktopControls()
{
    SettingsWindow* w = m_window.get();
    auto global = root()->getGlobalSettings();
    w->checkSaveVideoToFile->setChecked(global->getSaveToFile());
    const int aero = global->getCheckaero();
    w->checkAeroAlways->setChecked(aero == 1);
    w->checkAeroNever->setChecked(aero == 2);
    w->checkAeroAsk->setChecked(aero == 0);
    w->checkStartCapture2ndMonitor->setEnabled(m_seams.monitorCount && m_seams.monitorCount() > 1);

    const QString background = QString::fromStdString(global->getEffectBackgroundImagePath());
    if (background.isEmpty()) {
        w->labelBackgroundFile->setText(tr("default"));
        m_backgroundImagePath.clear();
    } else {
        w->labelBackgroundFile->setText(fileNamePart(background));
        m_backgroundImagePath = background;
    }

    w->comboLanguage->setEnabled(w->checkLanguage->isChecked());
    int language = languageIndex(global->getLanguageId().c_str());
    if (language < 0 || language >= w->comboLanguage->count())
        language = 0;
    w->comboLanguage->setCurrentIndex(language);
}

void SettingsCommander::fillGameControls()
{
    SettingsWindow* w = m_window.get();
    w->setIconPosition(w->comboIconPosition->currentData().toInt());
    w->editControlGameFps->setText(QString::number(root()->getGameCaptureSettings()->getGameFpsLimit()));
    w->editControlGameFps->setEnabled(w->checkFPS->isChecked());
}

void SettingsCommander::fillHotKeys()
{
    const std::vector<settings::HotKeyEntry> rows = root()->getGlobalSettings()->loadHotKeys();
    for (const HotKeySlot& slot : kHotKeySlots) {
        if (std::size_t(slot.row) < rows.size())
            (m_window.get()->*slot.control)->setHotKey(rows[std::size_t(slot.row)]);
    }
}

void SettingsCommander::fillVideoSources()
{
    SettingsWindow* w = m_window.get();
    if (!w)
        return;
    m_devices = m_seams.videoSources ? m_seams.videoSources() : std::vector<VideoSource>{};
    w->comboVideoSource->clear();
    int match = -1;
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        w->comboVideoSource->addItem(QString::number(i + 1) + ". " + QString::fromStdString(m_devices[i].name));
        if (match < 0 && m_devices[i].deviceId == m_selectedDevice)
            match = int(i);
    }
    w->comboVideoSource->addItem(tr("No Camera"));
    m_noCameraIndex = int(m_devices.size());
    int index = 0;
    if (m_devices.empty() || m_selectedDevice == "none")
        index = m_noCameraIndex;
    else if (match >= 0)
        index = match;
    w->comboVideoSource->setCurrentIndex(index);
    oncomboVideoSourceActivated(index);
}

int SettingsCommander::chosenChannels() const
{
    return m_window && m_window->comboAudioChannels->currentText() == m_monoText ? 1 : 2;
}

prefs::AspectCode SettingsCommander::chosenAspect() const
{
    const int index = m_window ? m_window->comboAspectRatio->currentIndex() : 2;
    return index == 0 ? prefs::Aspect4x3 : index == 1 ? prefs::Aspect16x9 : prefs::AspectCustom;
}

bool SettingsCommander::validateVideoValues(QStringList& messages)
{
    SettingsWindow* w = m_window.get();
    bool passed = true;
    bool ok = false;
    const double rate = w->editVideoTargetFrameRate->currentText().trimmed().toDouble(&ok);
    if (!ok || rate < prefs::kMinFrameRate || rate > prefs::kMaxFrameRate) {
        messages << studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Target frame rate should be in range %1-%2"))
                        .arg(2)
                        .arg(60);
        passed = false;
    }
    if (m_multiStream)
        return passed;
    const int bitrate = prefs::typedNumber(w->editVideoTargetBitrate->text(), &ok);
    if (!ok || bitrate < prefs::kMinVideoBitrate || bitrate > prefs::kMaxVideoBitrate) {
        messages << studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Bitrate should be in range %1-%2"))
                        .arg(prefs::kMinVideoBitrate)
                        .arg(prefs::kMaxVideoBitrate);
        passed = false;
    }
    const int interval = prefs::typedNumber(w->editKeyframeInterval->text(), &ok);
    if (!ok || interval < prefs::kMinKeyFrameInterval || interval > prefs::kMaxKeyFrameInterval) {
        messages << studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Keyframe interval should be in range %1-%2"))
                        .arg(prefs::kMinKeyFrameInterval)
                        .arg(prefs::kMaxKeyFrameInterval);
        passed = false;
    }
    bool okWidth = false, okHeight = false;
    const int width = prefs::typedNumber(w->editOutputX->text(), &okWidth);
    const int height = prefs::typedNumber(w->editOutputY->text(), &okHeight);
    if (!okWidth || !okHeight || width < prefs::kMinWidth || width > prefs::kMaxWidth || height < prefs::kMinHeight ||
        height > prefs::kMaxHeight) {
        messages << studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Resolution should be in range %1x%2 - %3x%4"))
                        .arg(prefs::kMinWidth)
                        .arg(prefs::kMinHeight)
                        .arg(prefs::kMaxWidth)
                        .arg(prefs::kMaxHeight);
        return false;
    }
    // The encoder opens even sizes only.
    if (width % 2 != 0 || height % 2 != 0) {
        messages << studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Width and height should be even numbers"));
        return false;
    }
    return passed;
}

bool SettingsCommander::checkHotKeysUnique(QStringList& messages)
{
    std::vector<prefs::HotKeyCode> codes;
    for (const HotKeySlot& slot : kHotKeySlots) {
        const HotKeyValue* value = (m_window.get()->*slot.control)->hotKey();
        codes.push_back({value->key(), int(value->modifiers())});
    }
    if (prefs::firstHotKeyConflict(codes).first >= 0) {
        messages << studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Hotkeys is duplicate"));
        return false;
    }
    return true;
}

void SettingsCommander::applyAspectRatioToLevels()
{
    settings::QuorvanSettings* r = root();
    SettingsWindow* w = m_window.get();
    const prefs::AspectCode code = chosenAspect();
    const int current = r->getCurrentLevel();
    std::vector<int> levels;
    if (code == prefs::AspectCustom)
        levels.push_back(current);
    else if (current == settings::kCustomLevel)
        levels.push_back(settings::kCustomLevel);
    else
        for (int level = settings::LevelMobile; level <= settings::LevelGame; ++level)
            levels.push_back(level);
    for (int level : levels) {
        if (settings::QuorvanSettings::isMultiStreamLevel(level))
            continue;
        auto general = r->getGeneralSettings(level);
        general->setAspectRatio(code);
        int width = general->getWidgetWidth();
        int height = 0;
        if (level == current) {
            width = prefs::typedNumber(w->editOutputX->text());
            height = prefs::typedNumber(w->editOutputY->text());
        } else {
            height = prefs::levelHeightFor(width, code == prefs::AspectCustom ? prefs::Aspect4x3 : code);
        }
        general->setWidgetWidth(width);
        general->setWidgetHeight(height);
    }
}

void SettingsCommander::applyChannelsToLevels()
{
    settings::QuorvanSettings* r = root();
    const int channels = chosenChannels();
    if (r->getCurrentLevel() == settings::kCustomLevel) {
        r->getGeneralSettings(settings::kCustomLevel)->setAudioNumChannels(channels);
        return;
    }
    for (int level = settings::LevelMobile; level <= settings::LevelGame; ++level) {
        if (!settings::QuorvanSettings::isMultiStreamLevel(level))
            r->getGeneralSettings(level)->setAudioNumChannels(channels);
    }
}

bool SettingsCommander::save()
{
    settings::QuorvanSettings* r = root();
    SettingsWindow* w = m_window.get();
    if (!r || !w)
        return false;
    // Every check comes before the first write: a refusal leaves the settings untouched.
    if (!valuesPassChecks())
        return false;
    const std::vector<settings::HotKeyEntry> hotKeys = chosenHotKeys();

    int level = r->getCurrentLevel();
    saveVideoValues(level);
    // The mixer stores its devices and closes before the window's audio values are written.
    SaveAudioMixerDevicesCmd saveMixer;
    run(saveMixer);
    ShowAudioMixerCmd closeMixer(false, true, false, nullptr);
    run(closeMixer);
    prefs::saveBoundControls(*w, *r, level);
    saveAudioValues(level);
    saveDesktopAndGameValues();
    r->getGlobalSettings()->saveHotKeys(hotKeys);

    level = levelKeepingTheEdits(level);
    if (!m_multiStream)
        saveAllSettings();
    applyVideoSettings(level);
    saveAllSettings();
    // What the window wrote at once is now part of the saved settings.
    takeOpeningValues();
    return true;
}

bool SettingsCommander::valuesPassChecks()
{
    SettingsWindow* w = m_window.get();
    if (w->checkFPS->isChecked()) {
        if (prefs::typedNumber(w->editControlGameFps->text()) == 0) {
            messageBox(
                studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Warning")),
                studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Control game fps value should not||has empty value")));
            return false;
        }
    } else {
        w->editControlGameFps->setText(QString::number(root()->getGameCaptureSettings()->getGameFpsLimit()));
    }
    QStringList messages;
    if (!validateVideoValues(messages) || !checkHotKeysUnique(messages)) {
        messageBox(studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Warning")), messages.join("\n"));
        return false;
    }
    return true;
}

std::vector<settings::HotKeyEntry> SettingsCommander::chosenHotKeys() const
{
    std::vector<settings::HotKeyEntry> hotKeys(settings::kHotKeyRows);
    for (const HotKeySlot& slot : kHotKeySlots) {
        const HotKeyValue* value = (m_window.get()->*slot.control)->hotKey();
        settings::HotKeyEntry& row = hotKeys[std::size_t(slot.row)];
        row.key = value->key();
        row.modifiers = std::uint32_t(value->modifiers());
        row.defaultKey = value->defaultKey();
        row.defaultModifiers = std::uint32_t(value->defaultModifiers());
    }
    return hotKeys;
}

void SettingsCommander::saveVideoValues(int level)
{
    settings::QuorvanSettings* r = root();
    SettingsWindow* w = m_window.get();
    auto global = r->getGlobalSettings();
    auto general = r->getGeneralSettings(level);
    auto h264 = r->getH264Settings(level);
    global->setChannelpage(false);
    if (m_multiStream) {
        // The rate shown is the fastest stream's: the streams take it only when the user set
        // one, so a slower stream (Mobile) keeps its own.
        if (m_targetFrameRate != m_shownFrameRate)
            for (int streamLevel : r->getStreamLevels(level))
                r->getGeneralSettings(streamLevel)->setFramesPerSecond(m_targetFrameRate);
    } else {
        const int width = prefs::typedNumber(w->editOutputX->text());
        const int height = prefs::typedNumber(w->editOutputY->text());
        if (general->getWidgetWidth() != width || chosenAspect() == prefs::AspectCustom)
            general->setModified();
        general->setWidgetWidth(width);
        general->setWidgetHeight(height);
        global->setKeepRatio(w->checkLockRatio->isChecked());
        general->setFramesPerSecond(m_targetFrameRate);
        // A level's value is written only when it changes, as a bound one is.
        const int videoBitrate = prefs::typedNumber(w->editVideoTargetBitrate->text());
        if (h264->getVideoBitrate() != videoBitrate)
            h264->setVideoBitrate(videoBitrate);
        const int keyFrames = prefs::typedNumber(w->editKeyframeInterval->text());
        if (general->getKeyFramesEvery() != keyFrames)
            general->setKeyFramesEvery(keyFrames);
        global->setPublishToTestServer(w->checkUseLogServer->isChecked());
    }
    applyAspectRatioToLevels();
}

void SettingsCommander::saveAudioValues(int level)
{
    auto general = root()->getGeneralSettings(level);
    const int audioBitrate = prefs::typedNumber(m_window->comboAudioTargetBitrate->currentText());
    if (!m_multiStream && general->getAudioBitrate() != audioBitrate)
        general->setAudioBitrate(audioBitrate);
    general->setAudioNumChannels(chosenChannels());
    applyChannelsToLevels();
}

void SettingsCommander::saveDesktopAndGameValues()
{
    SettingsWindow* w = m_window.get();
    auto global = root()->getGlobalSettings();
    global->setSavetofile(w->checkSaveVideoToFile->isChecked() && w->checkSaveVideoToFile->isEnabled());
    global->setEffectBackgroundImagePath(m_backgroundImagePath.toStdString());
    const int language = w->comboLanguage->currentIndex();
    if (language >= 0 && language < int(std::size(tables::kLanguages)))
        global->setLanguageId(tables::kLanguages[language].code);
    global->setCheckaero(w->checkAeroAlways->isChecked() ? 1 : w->checkAeroNever->isChecked() ? 2 : 0);
    if (w->checkFPS->isChecked())
        root()->getGameCaptureSettings()->setGameFpsLimit(prefs::typedNumber(w->editControlGameFps->text()));
}

int SettingsCommander::levelKeepingTheEdits(int level)
{
    settings::QuorvanSettings* r = root();
    if (!r->isCurrentLevelModified() || level == settings::kCustomLevel || m_multiStream)
        return level;
    // An edited single-stream level leaves its own file as it was: the edits go into Custom.
    r->copyCurrentLevelToCustom();
    r->reloadCurrentLevel();
    r->setCurrentLevel(settings::kCustomLevel);
    return settings::kCustomLevel;
}

void SettingsCommander::applyVideoSettings(int level)
{
    settings::QuorvanSettings* r = root();
    r->loadStreamLevels();
    auto general = r->getGeneralSettings(level);
    auto h264 = r->getH264Settings(level);
    TryToApplyVideoSettingsCmd tryApply(general->getWidgetWidth(), general->getWidgetHeight(),
                                        general->getFramesPerSecond(), int(h264->getVbr()), h264->getVideoBitrate(),
                                        general->getQualityOrCpu(), general->getKeyFramesEvery(),
                                        int(h264->getHighProfile()), int(h264->getFastRc()));
    run(tryApply);
    ApplyVideoSettingsCmd apply(tryApply.width, tryApply.height, tryApply.frameRate, tryApply.vbr, tryApply.bitrate,
                                tryApply.qualityOrCpu, tryApply.keyFrameInterval, tryApply.highProfile,
                                tryApply.fastRateControl, 0);
    run(apply);
    // The running pipeline may have adjusted the values; the level keeps what it took.
    general->setWidgetWidth(tryApply.width);
    general->setWidgetHeight(tryApply.height);
    general->setFramesPerSecond(tryApply.frameRate);
    h264->setVideoBitrate(tryApply.bitrate);
    general->setKeyFramesEvery(tryApply.keyFrameInterval);
}

void SettingsCommander::onbtnSaveClicked(bool)
{
    if (!save())
        return;
    UpdateGameCaptureSettingsCmd gameCapture;
    run(gameCapture);
    UpdateQualityComboCmd quality;
    run(quality);
    ShowWindowsCmd show(HubWindow::Main);
    run(show);
}

void SettingsCommander::cancel()
{
    log("CANCEL");
    restoreOpeningValues();
    ShowWindowsCmd show(HubWindow::Main);
    run(show);
    auto* close = new ShowAudioMixerCmd(false, false, false, nullptr);
    if (m_seams.post)
        m_seams.post(close);
    else
        CommandTarget::post(close);
}

void SettingsCommander::onbtnCancelClicked(bool)
{
    cancel();
}

void SettingsCommander::onbtnCloseClicked(bool)
{
    cancel();
}

void SettingsCommander::onWindowShown()
{
    settings::QuorvanSettings* r = root();
    if (r)
        m_opening.channels = r->getCurrentGeneralSettings()->getAudioNumChannels();
}

void SettingsCommander::takeFocus()
{
    if (m_window)
        m_window->setFocus();
}

void SettingsCommander::openClickedLink()
{
    if (m_window && m_seams.openUrl)
        m_seams.openUrl(m_window->clickedLink());
}

void SettingsCommander::logCameraVolume()
{
    log("CAMERA AUDIO");
}

void SettingsCommander::logScreenVolume()
{
    log("SCREEN AUDIO");
}

void SettingsCommander::repaintWindow()
{
    if (m_window)
        m_window->update();
}
