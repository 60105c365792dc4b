// The slots of the preferences controller that react while the user edits the window.
#include "core/Commands.h"
#include "core/Log.h"
#include "core/settings/QuorvanSettings.h"
#include "core/text/TextHelpers.h"
#include "dialogs/preferences/SettingsCommander.h"
#include "dialogs/preferences/SettingsWindow.h"
#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Edit.h"
#include "ui/kit/Label.h"
#include "ui/kit/Slider.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryFile>
#include <QUrl>

namespace {

// Shows the number in the field, selected so that the user can type over it.
void showClamped(QLineEdit* edit, int value, bool select)
{
    edit->setText(QString::number(value));
    if (select)
        edit->selectAll();
}

// A field held to low..high: at or below zero it shows low, selected; above high it shows high.
int clampField(QLineEdit* edit, int low, int high)
{
    const int value = prefs::typedNumber(edit->text());
    if (value <= 0) {
        showClamped(edit, low, true);
        return low;
    }
    if (value > high) {
        showClamped(edit, high, false);
        return high;
    }
    return value;
}

} // namespace

void SettingsCommander::connectSignals()
{
    SettingsWindow* w = m_window.get();
    using C = SettingsCommander;
    const struct {
        QAbstractButton* button;
        void (C::*slot)(bool);
    } buttons[] = {
        {w->btnChooseRecordingLocation, &C::onbtnChooseRecordingLocationClicked},
        {w->btnVideoSettings, &C::onbtnVideoSettingsClicked},
        {w->btnVideoCropping, &C::onbtnVideoCroppingClicked},
        {w->btnVideoInputs, &C::onbtnVideoInputsClicked},
        {w->btnSaveLogs, &C::onbtnSaveLogsClicked},
        {w->btnLoadBackground, &C::onbtnLoadBackgroundClicked},
        {w->btnRemoveBackground, &C::onbtnRemoveBackgroundClicked},
        {w->btnClearCache, &C::onbtnClearCacheClicked},
        {w->btnTabGeneral, &C::onbtnTabGeneralClicked},
        {w->btnTabVideo, &C::onbtnTabVideoClicked},
        {w->btnTabAudio, &C::onbtnTabAudioClicked},
        {w->btnTabDesktop, &C::onbtnTabDesktopClicked},
        {w->btnTabGame, &C::onbtnTabGameClicked},
        {w->btnTabHotkeys, &C::onbtnTabHotkeysClicked},
        {w->btnTab3DLive, &C::onbtnTab3DLiveClicked},
        {w->btnClose, &C::onbtnCloseClicked},
        {w->btnAbout, &C::onbtnAboutClicked},
        {w->btnConfigure, &C::onbtnConfigureClicked},
        {w->btnSave, &C::onbtnSaveClicked},
        {w->btnCancel, &C::onbtnCancelClicked},
        {w->btnCopySource, &C::onbtnCopySourceClicked},
        {w->btnAudioMixerSpawner, &C::onbtnAudioMixerSpawnerClicked},
    };
    for (const auto& b : buttons)
        QObject::connect(b.button, &QAbstractButton::clicked, this, b.slot);

    const struct {
        QAbstractButton* box;
        void (C::*slot)();
    } boxes[] = {
        {w->checkGoLiveAutomatically, &C::oncheckGoLiveAutomaticallyPressed},
        {w->checkOnDemand, &C::oncheckOnDemandPressed},
        {w->checkAutoPilot, &C::oncheckAutoPilotPressed},
        {w->checkChannelPage, &C::oncheckChannelPagePressed},
        {w->checkIphoneStream, &C::oncheckIphoneStreamPressed},
        {w->checkLockRatio, &C::oncheckLockRatioPressed},
        {w->checkDeviceRate, &C::oncheckDeviceRatePressed},
        {w->checkShowMouse, &C::oncheckShowMousePressed},
        {w->checkShowPreview, &C::oncheckShowPreviewPressed},
        {w->checkShowPreviewInWin, &C::oncheckShowPreviewInWinPressed},
        {w->checkHighlightMouse, &C::oncheckHighlightMousePressed},
        {w->checkUseHardwareAcceleration, &C::oncheckUseHardwareAccelerationPressed},
        {w->checkSaveVideoToFile, &C::oncheckSaveVideoToFilePressed},
        {w->checkLanguage, &C::oncheckLanguagePressed},
        {w->checkHookedProcess, &C::oncheckHookedProcessPressed},
        {w->checkFPS, &C::oncheckFPSPressed},
        {w->checkControlAllowInteractive, &C::oncheckControlAllowInteractivePressed},
        {w->checkQualitySuggestion, &C::oncheckQualitySuggestionPressed},
        {w->checkMinimizeWindow, &C::oncheckMinimizeWindowPressed},
        {w->checkCameraAudio, &C::oncheckCameraAudioPressed},
        {w->checkScreenAudio, &C::oncheckScreenAudioPressed},
        {w->checkAutoMix, &C::oncheckAutoMixPressed},
        {w->checkAudioMaster, &C::oncheckAudioMasterPressed},
        {w->checkAeroAlways, &C::oncheckAeroAlwaysPressed},
        {w->checkAeroNever, &C::oncheckAeroNeverPressed},
        {w->checkAeroAsk, &C::oncheckAeroAskPressed},
        {w->check3DStreaming, &C::oncheck3DStreamingPressed},
    };
    for (const auto& b : boxes)
        QObject::connect(b.box, &QAbstractButton::pressed, this, b.slot);

    const struct {
        QComboBox* combo;
        void (C::*slot)(int);
    } combos[] = {
        {w->comboAspectRatio, &C::oncomboAspectRatioActivated},
        {w->comboAudioTargetBitrate, &C::oncomboAudioTargetBitrateActivated},
        {w->comboSamplingRate, &C::oncomboSamplingRateActivated},
        {w->comboAudioChannels, &C::oncomboAudioChannelsActivated},
        {w->comboVideoSource, &C::oncomboVideoSourceActivated},
        {w->comboIconPosition, &C::oncomboIconPositionActivated},
    };
    for (const auto& c : combos)
        QObject::connect(c.combo, qOverload<int>(&QComboBox::activated), this, c.slot);

    QObject::connect(w->editOutputX, &QLineEdit::textEdited, this, [this](const QString&) { oneditOutputXEdited(); });
    QObject::connect(w->editOutputY, &QLineEdit::textEdited, this, [this](const QString&) { oneditOutputYEdited(); });
    const struct {
        QLineEdit* edit;
        void (C::*slot)();
    } edits[] = {
        {w->editVideoTargetFrameRate->lineEdit(), &C::oneditVideoTargetFrameRateEdited},
        {w->editVideoTargetBitrate, &C::oneditVideoTargetBitrateEdited},
        {w->editKeyframeInterval, &C::oneditKeyframeIntervalEdited},
        {w->editHighlightMouse, &C::oneditHighlightMouseChanged},
        {w->editUvCalibration, &C::oneditUvCalibrationChanged},
        {w->editRestartStreamInterval, &C::oneditRestartStreamIntervalChanged},
        {w->editControlGameFps, &C::oneditControlGameFpsChanged},
        {w->editBroadcastStart, &C::oneditBroadcastStartChanged},
        {w->editBroadcastStop, &C::oneditBroadcastStopChanged},
        {w->editZoomIn, &C::oneditZoomInChanged},
        {w->editZoomOut, &C::oneditZoomOutChanged},
        {w->editCamera, &C::oneditCameraChanged},
        {w->edit3DMix, &C::onedit3DMixChanged},
        {w->edit2DMix, &C::onedit2DMixChanged},
        {w->editCapture, &C::oneditCaptureChanged},
        {w->editMinimize, &C::oneditMinimizeChanged},
        {w->editGreenBrackets, &C::oneditGreenBracketsChanged},
    };
    for (const auto& e : edits)
        QObject::connect(e.edit, &QLineEdit::editingFinished, this, e.slot);
}

// ---- tabs

void SettingsCommander::onbtnTabGeneralClicked(bool)
{
    log("TAB GENERAL");
    m_window->selectTab(SettingsWindow::TabGeneral);
}

void SettingsCommander::onbtnTabVideoClicked(bool)
{
    log("TAB VIDEO");
    m_window->selectTab(SettingsWindow::TabVideo);
}

void SettingsCommander::onbtnTabAudioClicked(bool)
{
    log("TAB AUDIO");
    m_window->selectTab(SettingsWindow::TabAudio);
}

void SettingsCommander::onbtnTabDesktopClicked(bool)
{
    log("TAB DESKTOP");
    m_window->selectTab(SettingsWindow::TabDesktop);
}

void SettingsCommander::onbtnTabGameClicked(bool)
{
    log("TAB GAME");
    m_window->selectTab(SettingsWindow::TabGame);
}

void SettingsCommander::onbtnTabHotkeysClicked(bool)
{
    log("TAB HOTKEYS");
    m_window->selectTab(SettingsWindow::TabHotkeys);
}

void SettingsCommander::onbtnTab3DLiveClicked(bool)
{
    log("TAB 3DLIVE");
    m_window->selectTab(SettingsWindow::Tab3DLive);
}

// ---- check boxes

void SettingsCommander::oncheckGoLiveAutomaticallyPressed()
{
    const bool on = m_window->checkGoLiveAutomatically->isChecked();
    for (CheckBox* box : {m_window->checkOnDemand, m_window->checkAutoPilot, m_window->checkChannelPage}) {
        if (!on)
            box->setChecked(false);
        box->setEnabled(on);
    }
}

void SettingsCommander::oncheckOnDemandPressed()
{
    log("ON DEMAND");
}

void SettingsCommander::oncheckAutoPilotPressed()
{
    log("AUTO PILOT");
}

void SettingsCommander::oncheckChannelPagePressed()
{
    log("CHANNEL PAGE");
}

void SettingsCommander::oncheckIphoneStreamPressed() {}

void SettingsCommander::updateCopySourceButton()
{
    SettingsWindow* w = m_window.get();
    const bool camera = w->comboVideoSource->isEnabled() && w->comboVideoSource->currentIndex() != m_noCameraIndex &&
                        w->comboVideoSource->count() > 0;
    w->btnCopySource->setEnabled(camera && !m_multiStream && !w->checkLockRatio->isChecked());
}

void SettingsCommander::oncheckLockRatioPressed()
{
    updateCopySourceButton();
    log("LOCK RATIO");
}

void SettingsCommander::showDeviceRate()
{
    showFrameRate(m_seams.deviceFps ? m_seams.deviceFps() : 30.0);
}

void SettingsCommander::oncheckDeviceRatePressed()
{
    if (m_window->checkDeviceRate->isChecked()) {
        showDeviceRate();
        m_window->editVideoTargetFrameRate->setEnabled(false);
    } else {
        m_window->editVideoTargetFrameRate->setEnabled(true);
        showFrameRate(m_targetFrameRate);
    }
    log("DEVICE RATE");
}

void SettingsCommander::oncheckVBRPressed()
{
    log("VBR");
}

void SettingsCommander::oncheckShowMousePressed()
{
    repaintWindow();
    log("SHOW MOUSE");
}

void SettingsCommander::oncheckShowPreviewPressed()
{
    m_window->checkShowPreviewInWin->setEnabled(m_window->checkShowPreview->isChecked());
    repaintWindow();
    log("SHOW PREVIEW");
}

void SettingsCommander::oncheckShowPreviewInWinPressed()
{
    repaintWindow();
    log("SHOW PREVIEW");
}

void SettingsCommander::oncheckHighlightMousePressed()
{
    repaintWindow();
    log("HIGHLIGHT MOUSE");
}

void SettingsCommander::oncheckUseHardwareAccelerationPressed()
{
    log("USE HARDWARE");
}

void SettingsCommander::oncheckSaveVideoToFilePressed()
{
    log("SAVE VIDEO");
}

void SettingsCommander::oncheckLanguagePressed()
{
    m_window->comboLanguage->setEnabled(m_window->checkLanguage->isChecked());
    log("Language check");
}

void SettingsCommander::oncheckHookedProcessPressed()
{
    log("HOOKED");
}

void SettingsCommander::oncheckAllCommandsPressed()
{
    log("ALL COMMANDS");
}

void SettingsCommander::oncheckFPSPressed()
{
    m_window->editControlGameFps->setEnabled(m_window->checkFPS->isChecked());
}

void SettingsCommander::oncheckBroadcastingTimePressed()
{
    log("BROADCASTING TIME");
}

void SettingsCommander::oncheckControlAllowInteractivePressed()
{
    log("ALL GAME INTERACTIVE");
}

void SettingsCommander::oncheckQualitySuggestionPressed()
{
    log("Quality Suggestion");
}

void SettingsCommander::oncheckMinimizeWindowPressed()
{
    log("MINIMIZE WINDOW");
}

void SettingsCommander::oncheckCameraAudioPressed()
{
    log("CAMERA AUDIO");
}

void SettingsCommander::oncheckScreenAudioPressed()
{
    log("SCREEN AUDIO");
}

void SettingsCommander::oncheckAutoMixPressed()
{
    const bool manual = !m_window->checkAutoMix->isChecked();
    m_window->sliderCameraVolume->setEnabled(manual);
    m_window->sliderScreenVolume->setEnabled(manual);
    m_window->checkCameraAudio->setEnabled(manual);
    m_window->checkScreenAudio->setEnabled(manual);
    log("MIX");
}

void SettingsCommander::oncheckAudioMasterPressed()
{
    if (settings::QuorvanSettings* r = root())
        r->getGlobalSettings()->setAudioMasterVolume(m_window->checkAudioMaster->isChecked());
}

namespace {
// The Aero choice is one of three: ticking one clears the others, and Ask is ticked when
// neither of the other two is.
void settleAero(CheckBox* ticked, CheckBox* other1, CheckBox* other2, CheckBox* always, CheckBox* never, CheckBox* ask)
{
    if (ticked->isChecked()) {
        other1->setChecked(false);
        other2->setChecked(false);
    }
    if (!always->isChecked() && !never->isChecked())
        ask->setChecked(true);
}
} // namespace

void SettingsCommander::oncheckAeroAlwaysPressed()
{
    SettingsWindow* w = m_window.get();
    settleAero(w->checkAeroAlways, w->checkAeroNever, w->checkAeroAsk, w->checkAeroAlways, w->checkAeroNever,
               w->checkAeroAsk);
}

void SettingsCommander::oncheckAeroNeverPressed()
{
    SettingsWindow* w = m_window.get();
    settleAero(w->checkAeroNever, w->checkAeroAlways, w->checkAeroAsk, w->checkAeroAlways, w->checkAeroNever,
               w->checkAeroAsk);
}

void SettingsCommander::oncheckAeroAskPressed()
{
    SettingsWindow* w = m_window.get();
    settleAero(w->checkAeroAsk, w->checkAeroAlways, w->checkAeroNever, w->checkAeroAlways, w->checkAeroNever,
               w->checkAeroAsk);
}

void SettingsCommander::oncheck3DStreamingPressed()
{
    m_window->combo3DOrientation->setEnabled(m_window->check3DStreaming->isChecked());
}

// ---- edits

void SettingsCommander::oneditOutputXEdited()
{
    const prefs::TypedSize typed = prefs::clampTypedWidth(prefs::typedNumber(m_window->editOutputX->text()));
    if (typed.clamped)
        showClamped(m_window->editOutputX, typed.value, typed.value == prefs::kMinWidth);
    if (!m_multiStream)
        fitHeightToWidth();
    log("OUTPUT X edit");
}

void SettingsCommander::oneditOutputYEdited()
{
    const prefs::TypedSize typed = prefs::clampTypedHeight(prefs::typedNumber(m_window->editOutputY->text()));
    if (typed.clamped)
        showClamped(m_window->editOutputY, typed.value, typed.value == prefs::kMinHeight);
    if (!m_multiStream)
        fitWidthToHeight();
    log("OUTPUT Y edit");
}

void SettingsCommander::oneditVideoTargetFrameRateEdited()
{
    bool ok = false;
    double rate = m_window->editVideoTargetFrameRate->currentText().trimmed().toDouble(&ok);
    if (!ok)
        rate = 0.0;
    bool clamped = false;
    m_targetFrameRate = prefs::clampFrameRate(rate, &clamped);
    showFrameRate(m_targetFrameRate);
    if (clamped)
        m_window->editVideoTargetFrameRate->lineEdit()->selectAll();
}

void SettingsCommander::oneditVideoTargetBitrateEdited()
{
    QLineEdit* edit = m_window->editVideoTargetBitrate;
    if (!edit->isEnabled())
        return;
    const int value = prefs::typedNumber(edit->text());
    if (value < prefs::kMinVideoBitrate)
        showClamped(edit, prefs::kMinVideoBitrate, true);
    else if (value > prefs::kMaxVideoBitrate)
        showClamped(edit, prefs::kMaxVideoBitrate, true);
}

void SettingsCommander::oneditKeyframeIntervalEdited()
{
    clampField(m_window->editKeyframeInterval, prefs::kMinKeyFrameInterval, prefs::kMaxKeyFrameInterval);
    log("KEYFRAME INTERVAL");
}

void SettingsCommander::oneditHighlightMouseChanged()
{
    const int size = clampField(m_window->editHighlightMouse, 1, 100);
    const QImage& base = m_window->highlightCursor();
    m_window->setScaledHighlightCursor(
        base.scaled(base.width() * size / 100, base.height() * size / 100, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    repaintWindow();
    log("HIGHLIGHT MOUSE");
}

void SettingsCommander::oneditUvCalibrationChanged()
{
    Edit* edit = m_window->editUvCalibration;
    const QString text = edit->text();
    if (text == "-0") {
        edit->setText("-");
    } else if (text != "-") {
        const int value = std::clamp(prefs::typedNumber(text), -12, 12);
        if (QString::number(value) != text)
            edit->setText(QString::number(value));
    }
    repaintWindow();
    log("SettingsCommander: UV CALIBRATION");
}

void SettingsCommander::oneditRestartStreamIntervalChanged()
{
    clampField(m_window->editRestartStreamInterval, 1, 2400);
    repaintWindow();
    log("SETTINGS: RESTRAT INTERVAL");
}

void SettingsCommander::oneditControlGameFpsChanged()
{
    clampField(m_window->editControlGameFps, 1, 60);
}

void SettingsCommander::oneditBroadcastStartChanged()
{
    log("BROADCAST START");
}

void SettingsCommander::oneditBroadcastStopChanged()
{
    log("BROADCAST STOP");
}

void SettingsCommander::oneditZoomInChanged()
{
    log("ZOOM IN");
}

void SettingsCommander::oneditZoomOutChanged()
{
    log("ZOOM OUT");
}

void SettingsCommander::oneditCameraChanged()
{
    log("CAMERA");
}

void SettingsCommander::onedit3DMixChanged()
{
    log("3D");
}

void SettingsCommander::onedit2DMixChanged()
{
    log("2D");
}

void SettingsCommander::oneditCaptureChanged()
{
    log("CAPTURE");
}

void SettingsCommander::oneditMinimizeChanged()
{
    log("MINIMIZE");
}

void SettingsCommander::oneditGreenBracketsChanged()
{
    log("GreenBrackets");
}

// ---- output size and aspect ratio

void SettingsCommander::fitHeightToWidth()
{
    SettingsWindow* w = m_window.get();
    const int width = prefs::typedNumber(w->editOutputX->text());
    if (!w->checkLockRatio->isChecked()) {
        selectAspectForSize(width, prefs::typedNumber(w->editOutputY->text()));
        return;
    }
    const prefs::OutputSize size = prefs::fitHeightToWidth(width, m_aspectRatio, chosenAspect() == prefs::Aspect16x9);
    if (size.width != width)
        w->editOutputX->setText(QString::number(size.width));
    w->editOutputY->setText(QString::number(size.height));
}

void SettingsCommander::fitWidthToHeight()
{
    SettingsWindow* w = m_window.get();
    const int height = prefs::typedNumber(w->editOutputY->text());
    if (!w->checkLockRatio->isChecked()) {
        selectAspectForSize(prefs::typedNumber(w->editOutputX->text()), height);
        return;
    }
    const prefs::OutputSize size = prefs::fitWidthToHeight(height, m_aspectRatio, chosenAspect() == prefs::Aspect16x9);
    if (size.height != height)
        w->editOutputY->setText(QString::number(size.height));
    w->editOutputX->setText(QString::number(size.width));
}

void SettingsCommander::selectAspectForSize(int width, int height)
{
    const prefs::AspectMatch match = prefs::matchAspect(width, height);
    if (match.code == prefs::AspectCustom) {
        setCustomAspectText(match.ratio);
        m_window->comboAspectRatio->setCurrentIndex(2);
    } else {
        m_window->comboAspectRatio->setCurrentIndex(match.code == prefs::Aspect4x3 ? 0 : 1);
    }
    m_aspectRatio = match.ratio;
}

void SettingsCommander::setCustomAspectText(double ratio)
{
    m_customAspectRatio = ratio;
    if (m_window->comboAspectRatio->count() > 2)
        m_window->comboAspectRatio->setItemText(2, prefs::customAspectText(tr("Custom"), ratio));
}

void SettingsCommander::oncomboAspectRatioActivated(int index)
{
    const prefs::AspectCode code = index == 0 ? prefs::Aspect4x3 : index == 1 ? prefs::Aspect16x9 : prefs::AspectCustom;
    m_aspectRatio = prefs::presetRatio(code, m_customAspectRatio);
    if (!m_multiStream) {
        const int width = prefs::typedNumber(m_window->editOutputX->text());
        const int height = width == 848 && code != prefs::Aspect4x3 ? 480 : prefs::roundToEven(width / m_aspectRatio);
        m_window->editOutputY->setText(QString::number(height));
    }
    log("ASPECT RATIO");
}

void SettingsCommander::onbtnCopySourceClicked(bool)
{
    log("COPY SOURCE");
    int width = 0, height = 0;
    if (m_seams.deviceResolution)
        m_seams.deviceResolution(width, height);
    width = std::min(width, prefs::kMaxWidth);
    height = std::min(height, prefs::kMaxHeight);
    if (width != 0 && height != 0) {
        m_window->editOutputX->setText(QString::number(width));
        m_window->editOutputY->setText(QString::number(height));
        oneditOutputYEdited();
    } else {
        messageBox(
            studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Error opening camera")),
            studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Your camera might be locked||by another program.")));
    }
}

// ---- frame rate and audio

void SettingsCommander::showFrameRate(double rate)
{
    m_window->editVideoTargetFrameRate->setEditText(prefs::frameRateText(rate));
}

void SettingsCommander::selectSamplingRate(int rate)
{
    const int index = m_window->comboSamplingRate->findData(rate);
    if (index >= 0)
        m_window->comboSamplingRate->setCurrentIndex(index);
}

void SettingsCommander::fillAudioBitrates(int rate, int channels)
{
    QComboBox* combo = m_window->comboAudioTargetBitrate;
    combo->clear();
    if (m_multiStream) {
        combo->addItem(tr("Auto"));
        combo->setCurrentIndex(0);
        return;
    }
    for (int bitrate : prefs::audioBitrates(rate, channels))
        combo->addItem(QString::number(bitrate));
    settings::QuorvanSettings* r = root();
    const int stored = r ? r->getCurrentGeneralSettings()->getAudioBitrate() : 0;
    const int index = combo->findText(QString::number(stored));
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

void SettingsCommander::oncomboSamplingRateActivated(int)
{
    const int rate = m_window->comboSamplingRate->currentData().toInt();
    const int channels = chosenChannels();
    log(QString("SAMPLING RATE %1 %2").arg(rate).arg(channels));
    fillAudioBitrates(rate, channels);
}

void SettingsCommander::oncomboAudioChannelsActivated(int)
{
    const int rate = m_window->comboSamplingRate->currentData().toInt();
    const int channels = chosenChannels();
    fillAudioBitrates(rate, channels);
    if (settings::QuorvanSettings* r = root()) {
        r->getCurrentGeneralSettings()->setAudioNumChannels(channels);
        log(QString("AUDIO CHANNELS %1").arg(r->getCurrentGeneralSettings()->getAudioNumChannels()));
    }
}

void SettingsCommander::oncomboAudioTargetBitrateActivated(int)
{
    log("AUDIO TARGET BITRATE");
}

void SettingsCommander::onbtnAudioMixerSpawnerClicked(bool)
{
    log("SettingsCommander:: BUTTON_PRESSED AudioMixerShow");
    log("SettingsCommander:: Show audio mixer window");
    const BroadcastState state = m_seams.broadcastState ? m_seams.broadcastState() : BroadcastState::Idle;
    if (state != BroadcastState::Idle)
        return;
    if (m_seams.setBroadcastState)
        m_seams.setBroadcastState(BroadcastState::AudioTest);
    AudioGrabberStartForSettingCmd start(false, true, true, false);
    run(start);
    auto* show = new ShowAudioMixerCmd(true, false, true, static_cast<QWidget*>(m_window.get()));
    if (m_seams.post)
        m_seams.post(show);
    else
        CommandTarget::post(show);
}

// ---- video source

void SettingsCommander::oncomboVideoSourceActivated(int index)
{
    SettingsWindow* w = m_window.get();
    if (index < 0)
        return;
    if (index == m_noCameraIndex || std::size_t(index) >= m_devices.size()) {
        m_selectedDevice = "none";
        for (QWidget* control : std::initializer_list<QWidget*>{w->btnVideoCropping, w->btnVideoSettings,
                                                                w->btnVideoInputs, w->comboDeinterlacing,
                                                                w->btnCopySource})
            control->setEnabled(false);
    } else {
        const VideoSource& device = m_devices[std::size_t(index)];
        m_selectedDevice = device.deviceId;
        w->btnVideoInputs->setEnabled(device.card);
        w->btnVideoSettings->setEnabled(!device.card);
        w->btnVideoCropping->setEnabled(true);
        w->comboDeinterlacing->setEnabled(device.deinterlace);
        w->btnCopySource->setEnabled(!w->checkLockRatio->isChecked() && !m_multiStream);
        warnDvHdMode(device);
    }
    w->comboVideoSource->setToolTip(w->comboVideoSource->itemText(index));
    if (w->checkDeviceRate->isChecked())
        showDeviceRate();
    settings::QuorvanSettings* r = root();
    if (r && r->getGlobalSettings()->getCaptureDevice() != m_selectedDevice) {
        r->getGlobalSettings()->setCaptureDevice(m_selectedDevice);
        SelectedDeviceChangedCmd changed;
        run(changed);
    }
}

void SettingsCommander::warnDvHdMode(const VideoSource& device)
{
    if (device.typeText == "HD CAM")
        messageBox(studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Warning")),
                   studioText(QT_TRANSLATE_NOOP(
                       "GlobalCommander",
                       "Strevix does not support||HD mode for DV cameras.||Please change your DV camera to SD.")));
}

void SettingsCommander::onbtnVideoSettingsClicked(bool)
{
    ShowDeviceConfigCmd config(m_window.get());
    run(config);
    if (config.changed && m_window->checkDeviceRate->isChecked())
        showDeviceRate();
}

void SettingsCommander::onbtnVideoInputsClicked(bool checked)
{
    onbtnVideoSettingsClicked(checked);
}

void SettingsCommander::onbtnVideoCroppingClicked(bool)
{
    if (m_window->comboVideoSource->currentIndex() == m_noCameraIndex)
        return;
    const prefs::OutputSize parts = prefs::croppingRatioParts(chosenAspect(), prefs::typedNumber(m_window->editOutputX->text()),
                                                              prefs::typedNumber(m_window->editOutputY->text()));
    CroppingBoxCmd crop(m_window.get(), parts.width, parts.height);
    run(crop);
}

void SettingsCommander::oncomboTextColorActivated(int)
{
    log("TEXT COLOR");
}

void SettingsCommander::oncomboIconPositionActivated(int index)
{
    const int id = m_window->comboIconPosition->itemData(index).toInt();
    if (settings::QuorvanSettings* r = root())
        r->getGameCaptureSettings()->setIconPosition(id);
    m_window->setIconPosition(id);
    repaintWindow();
    log("ICON");
}

// ---- buttons that act at once

bool SettingsCommander::folderIsWritable(const QString& folder) const
{
    // A file of our own making, never one of the user's.
    QTemporaryFile probe(QDir(folder).filePath("strevix_write_check_XXXXXX.tmp"));
    return probe.open();
}

void SettingsCommander::onbtnChooseRecordingLocationClicked(bool)
{
    log("Browse recording folder");
    QString start = QString::fromStdString(m_seams.videoSaveFolder ? m_seams.videoSaveFolder() : std::string());
    SettingsWindow* w = m_window.get();
    for (;;) {
        const QString folder =
            m_seams.chooseFolder
                ? m_seams.chooseFolder(w, start)
                : QFileDialog::getExistingDirectory(w, tr("Choose recording folder"), start, QFileDialog::ShowDirsOnly);
        if (folder.isEmpty())
            return;
        start = folder;
        if (folderIsWritable(folder)) {
            if (settings::QuorvanSettings* r = root())
                r->getGlobalSettings()->setVideoSaveFolder(folder.toStdString());
            return;
        }
        if (m_seams.warnNoWriteAccess)
            m_seams.warnNoWriteAccess(w);
        else
            QMessageBox::warning(w, "Choose recording folder", "No writing access", QMessageBox::Ok);
    }
}

void SettingsCommander::onbtnLoadBackgroundClicked(bool)
{
    log("LOAD");
    SettingsWindow* w = m_window.get();
    const QString file = m_seams.chooseImage
                             ? m_seams.chooseImage(w)
                             : QFileDialog::getOpenFileName(w, tr("Open Image"), QString(),
                                                            "Image Files (*.png *.jpg *.bmp)");
    if (file.isEmpty())
        return;
    w->labelBackgroundFile->setText(QFileInfo(file).fileName());
    m_backgroundImagePath = file;
}

void SettingsCommander::onbtnRemoveBackgroundClicked(bool)
{
    log("REMOVE");
    m_window->labelBackgroundFile->setText(tr("default"));
    m_backgroundImagePath.clear();
}

void SettingsCommander::onbtnClearCacheClicked(bool)
{
    log("CLEAR CACHE");
    if (m_seams.clearBrowserCaches)
        m_seams.clearBrowserCaches();
}

void SettingsCommander::onbtnSaveLogsClicked(bool)
{
    if (m_seams.saveLogs && m_seams.saveLogs())
        messageBox(studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Save Logs")),
                   studioText(QT_TRANSLATE_NOOP("GlobalCommander",
                                                "Your logs has been saved to the desktop as||\"StrevixLogs.zip\".")));
    log("SAVE ALL LOGS");
}

void SettingsCommander::onbtnAboutClicked(bool)
{
    AboutCmd about(static_cast<QWidget*>(m_window.get()));
    run(about);
    log("ABOUT");
}

void SettingsCommander::onbtnConfigureClicked(bool)
{
    log("CONFIGURE");
    settings::QuorvanSettings* r = root();
    const std::string channel = r ? r->getGlobalSettings()->getRtmpQuorvanChannel() : std::string();
    const QString link = m_seams.accountSite + "/myaccount/configurechannel?name=" +
                         QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(channel)));
    if (!m_seams.openUrl || !m_seams.openUrl(link))
        messageBox(studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Error")),
                   studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Unable to open web page")));
}
