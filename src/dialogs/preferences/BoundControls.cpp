#include "dialogs/preferences/BoundControls.h"

#include "core/settings/QuorvanSettings.h"
#include "core/settings/SettingsKeyRows.h"
#include "dialogs/preferences/PreferencesRules.h"
#include "dialogs/preferences/SettingsWindow.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Edit.h"
#include "ui/kit/Slider.h"

#include <QComboBox>
#include <QLineEdit>

#include <string_view>
#include <type_traits>
#include <utility>

namespace prefs {

namespace {

using settings::SettingsBase;
namespace keyrow = settings::keyrow;

// The stored value in each kind of control, and back.
void showValue(CheckBox* box, bool on)
{
    box->setChecked(on);
}
void showValue(QLineEdit* field, int value)
{
    field->setText(QString::number(value));
}
void showValue(Slider* slider, unsigned value)
{
    slider->setValue(int(value));
}
template <class Value> void showValue(QComboBox* choice, Value value)
{
    const int index = choice->findData(int(value));
    choice->setCurrentIndex(index >= 0 ? index : 0);
}

bool valueOf(const CheckBox* box, bool)
{
    return box->isChecked();
}
int valueOf(const QLineEdit* field, int)
{
    return typedNumber(field->text());
}
unsigned valueOf(const Slider* slider, unsigned)
{
    return unsigned(slider->value());
}
template <class Value> Value valueOf(const QComboBox* choice, Value)
{
    if constexpr (std::is_same_v<Value, bool>)
        return choice->currentData().toInt() != 0;
    else
        return choice->currentData().toInt();
}

template <class Control, class Value> constexpr ControlKind kindOf()
{
    if constexpr (std::is_base_of_v<CheckBox, Control>) {
        static_assert(std::is_same_v<Value, bool>, "a check box shows a yes/no key");
        return ControlKind::Check;
    } else if constexpr (std::is_base_of_v<Slider, Control>) {
        static_assert(std::is_same_v<Value, unsigned>, "a slider shows an unsigned key");
        return ControlKind::Slider;
    } else if constexpr (std::is_base_of_v<QComboBox, Control>) {
        static_assert(std::is_same_v<Value, int> || std::is_same_v<Value, bool>, "a choice's items carry numbers");
        return ControlKind::Choice;
    } else {
        static_assert(std::is_base_of_v<QLineEdit, Control> && std::is_same_v<Value, int>,
                      "a number field shows a whole-number key");
        return ControlKind::Number;
    }
}

// The bound section of a key row's section list; -1 for any other list.
constexpr int sectionIndex(std::string_view sections)
{
    return sections == "global"        ? int(BoundSection::Global)
           : sections == "gamecapture" ? int(BoundSection::GameCapture)
           : sections == "general"     ? int(BoundSection::Level)
                                       : -1;
}

// The row binding the control (a member of the window) to a row of the key catalogue.
template <auto Control, const auto& Row> constexpr BoundControl bind()
{
    using Widget = std::remove_pointer_t<std::remove_cvref_t<decltype(std::declval<SettingsWindow&>().*Control)>>;
    using Value = typename std::remove_cvref_t<decltype(Row)>::Value;
    constexpr ControlKind kind = kindOf<Widget, Value>();
    static_assert(sectionIndex(Row.sections) >= 0,
                  "a bound key is in the global, the game capture or a level's general section alone");
    constexpr auto section = BoundSection(sectionIndex(Row.sections));
    return {kind,
            [](SettingsWindow& w) -> QWidget* { return w.*Control; },
            Row.key,
            section,
            [](SettingsWindow& w, SettingsBase& s) { showValue(w.*Control, (s.*Row.get)()); },
            [](SettingsWindow& w, SettingsBase& s, bool onlyChanged) {
                const Value value = valueOf(w.*Control, Value{});
                if (!onlyChanged || (s.*Row.get)() != value)
                    (s.*Row.set)(value);
            }};
}

} // namespace

const BoundControl kBoundControls[] = {
    // General
    bind<&SettingsWindow::checkGoLiveAutomatically, keyrow::getAutolive>(),
    bind<&SettingsWindow::checkOnDemand, keyrow::getVod>(),
    bind<&SettingsWindow::checkAutoPilot, keyrow::getAutopilot>(),
    bind<&SettingsWindow::checkChannelPage, keyrow::getAutorecord>(),
    bind<&SettingsWindow::checkIphoneStream, keyrow::getIphoneStream>(),
    bind<&SettingsWindow::checkAntiLag, keyrow::getAntilagUse>(),
    // Video
    bind<&SettingsWindow::checkCropSourceToMatch, keyrow::getCameraAutoCrop>(),
    bind<&SettingsWindow::checkDeviceRate, keyrow::getDeviceRate>(),
    bind<&SettingsWindow::comboDeinterlacing, keyrow::getDeinterlace>(),
    bind<&SettingsWindow::checkAllowSpiking, keyrow::getAllowSkiping>(),
    bind<&SettingsWindow::checkShowColorCorrection, keyrow::getShowColorCorrectionWindow>(),
    // Audio
    bind<&SettingsWindow::comboSamplingRate, keyrow::getAudioSamplesPerSeconds>(),
    bind<&SettingsWindow::sliderCameraVolume, keyrow::getAudioVolCam>(),
    bind<&SettingsWindow::sliderScreenVolume, keyrow::getAudioVolScreen>(),
    bind<&SettingsWindow::checkCameraAudio, keyrow::getAudioMuteCam>(),
    bind<&SettingsWindow::checkScreenAudio, keyrow::getAudioMuteScreen>(),
    bind<&SettingsWindow::checkAudioMaster, keyrow::getAudioMasterVolume>(),
    // Desktop
    bind<&SettingsWindow::checkShowMouse, keyrow::getRecordCursor>(),
    bind<&SettingsWindow::checkShowPreview, keyrow::getDisplayPrewievResult>(),
    bind<&SettingsWindow::checkShowPreviewInWin, keyrow::getDisplayPrewievInWinResult>(),
    bind<&SettingsWindow::checkHighlightMouse, keyrow::getHighlightCursor>(),
    bind<&SettingsWindow::editHighlightMouse, keyrow::getHighlightSize>(),
    bind<&SettingsWindow::editRestartStreamInterval, keyrow::getRestartStreamInterval>(),
    bind<&SettingsWindow::checkMinimizeWindow, keyrow::getMinimizeOnStart>(),
    bind<&SettingsWindow::checkOnlyRecordHighestQuality, keyrow::getRecordOnlyHighest>(),
    bind<&SettingsWindow::checkQualitySuggestion, keyrow::getNeverresolutionscreen>(),
    bind<&SettingsWindow::checkStartCapture2ndMonitor, keyrow::getStartCapture2ndMon>(),
    bind<&SettingsWindow::checkRestartStream, keyrow::getRestartStream>(),
    bind<&SettingsWindow::checkLanguage, keyrow::getLanguageSelection>(),
    bind<&SettingsWindow::comboEffectRenderMethod, keyrow::getEffectRenderMothod>(),
    // Game
    bind<&SettingsWindow::comboIconPosition, keyrow::getIconPosition>(),
    bind<&SettingsWindow::comboTextColor, keyrow::getTextColor>(),
    bind<&SettingsWindow::checkHookedProcess, keyrow::getShowHookedProcess>(),
    bind<&SettingsWindow::checkFPS, keyrow::getGameFps>(),
    bind<&SettingsWindow::checkControlAllowInteractive, keyrow::getInteractive>(),
    // 3D Live
    bind<&SettingsWindow::check3DStreaming, keyrow::getEnable3dStreaming>(),
    bind<&SettingsWindow::combo3DOrientation, keyrow::getOrientation3d>(),
};
const int kBoundControlCount = int(std::size(kBoundControls));

std::shared_ptr<SettingsBase> sectionOf(settings::QuorvanSettings& settings, BoundSection section, int level)
{
    switch (section) {
    case BoundSection::Global:
        return settings.getGlobalSettings();
    case BoundSection::GameCapture:
        return settings.getGameCaptureSettings();
    case BoundSection::Level:
        break;
    }
    return settings.getGeneralSettings(level);
}

void fillBoundControls(SettingsWindow& window, settings::QuorvanSettings& settings, int level)
{
    for (const BoundControl& row : kBoundControls)
        row.fill(window, *sectionOf(settings, row.section, level));
}

void saveBoundControls(SettingsWindow& window, settings::QuorvanSettings& settings, int level)
{
    for (const BoundControl& row : kBoundControls)
        row.save(window, *sectionOf(settings, row.section, level), row.section == BoundSection::Level);
}

} // namespace prefs
