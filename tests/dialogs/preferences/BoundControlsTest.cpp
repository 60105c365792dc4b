// The preferences window's bound controls: each shows the value stored under its key and SAVE
// stores what is set in it under that key, in the file; a stored value the control cannot take
// and a key missing from the file.
#include "tests/dialogs/preferences/PreferencesTestSupport.h"

#include "core/settings/SettingKinds.h"
#include "dialogs/preferences/BoundControls.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Slider.h"

#include <QComboBox>
#include <QLineEdit>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>

namespace {

using prefs::BoundControl;
using prefs::ControlKind;

const char* sectionName(prefs::BoundSection section)
{
    switch (section) {
    case prefs::BoundSection::Global:
        return "global";
    case prefs::BoundSection::GameCapture:
        return "gamecapture";
    case prefs::BoundSection::Level:
        break;
    }
    return "general";
}

class BoundControlsTest : public PreferencesFixture {
protected:
    std::shared_ptr<settings::SettingsBase> section(settings::QuorvanSettings& s, const BoundControl& row)
    {
        return prefs::sectionOf(s, row.section, s.getCurrentLevel());
    }
    static bool isYesNo(const BoundControl& row)
    {
        const settings::KeyInfo* info = settings::findKeyInfo(row.key, sectionName(row.section));
        return info && info->type == settings::SettingType::Bool;
    }
    // A choice's item number as the text its key stores.
    static QString choiceText(const BoundControl& row, int data)
    {
        return isYesNo(row) ? (data != 0 ? "true" : "false") : QString::number(data);
    }
    // What the control shows, as the text its key stores.
    QString shown(const BoundControl& row)
    {
        QWidget* control = row.control(w());
        switch (row.kind) {
        case ControlKind::Check:
            return static_cast<CheckBox*>(control)->isChecked() ? "true" : "false";
        case ControlKind::Number:
            return static_cast<QLineEdit*>(control)->text();
        case ControlKind::Slider:
            return QString::number(static_cast<Slider*>(control)->value());
        case ControlKind::Choice:
            break;
        }
        return choiceText(row, static_cast<QComboBox*>(control)->currentData().toInt());
    }
};

TEST_F(BoundControlsTest, EveryBoundControlShowsItsKeyAndSaveStoresWhatIsSetInIt)
{
    // The numbers each choice offers are known once the window is filled; every choice is
    // stored at its last item and set to its first.
    open(settings::LevelCustom);
    std::map<std::string, QString> last, first;
    for (int i = 0; i < prefs::kBoundControlCount; ++i) {
        const BoundControl& row = prefs::kBoundControls[i];
        if (row.kind != ControlKind::Choice)
            continue;
        auto* choice = static_cast<QComboBox*>(row.control(w()));
        ASSERT_GT(choice->count(), 1) << row.key;
        last[row.key] = choiceText(row, choice->itemData(choice->count() - 1).toInt());
        first[row.key] = choiceText(row, choice->itemData(0).toInt());
    }
    // Each row's own values, so that two rows crossing their keys or controls show: check
    // boxes alternate, numbers and volumes count up with the row.
    struct Values {
        QString stored;
        QString changed;
    };
    auto valuesFor = [&](int i) -> Values {
        const BoundControl& row = prefs::kBoundControls[i];
        switch (row.kind) {
        case ControlKind::Check:
            return i % 2 ? Values{"true", "false"} : Values{"false", "true"};
        case ControlKind::Number:
            return {QString::number(10 + i), QString::number(100 + i)};
        case ControlKind::Slider:
            return {QString::number(300 + i), QString::number(600 + i)};
        case ControlKind::Choice:
            break;
        }
        return {last[row.key], first[row.key]};
    };

    for (int i = 0; i < prefs::kBoundControlCount; ++i) {
        const BoundControl& row = prefs::kBoundControls[i];
        section(*store, row)->setText(row.key, valuesFor(i).stored.toStdString());
    }
    store->getGameCaptureSettings()->setGameFpsLimit(30); // SAVE refuses an empty game frame rate
    open(settings::LevelCustom);
    for (int i = 0; i < prefs::kBoundControlCount; ++i) {
        const BoundControl& row = prefs::kBoundControls[i];
        EXPECT_EQ(shown(row), valuesFor(i).stored) << row.key;
        QWidget* control = row.control(w());
        const QString changed = valuesFor(i).changed;
        switch (row.kind) {
        case ControlKind::Check:
            static_cast<CheckBox*>(control)->setChecked(changed == "true");
            break;
        case ControlKind::Number:
            static_cast<QLineEdit*>(control)->setText(changed);
            break;
        case ControlKind::Slider:
            static_cast<Slider*>(control)->setValue(changed.toInt());
            break;
        case ControlKind::Choice:
            static_cast<QComboBox*>(control)->setCurrentIndex(0);
            break;
        }
    }
    ASSERT_TRUE(controller->save());
    auto fresh = reread();
    for (int i = 0; i < prefs::kBoundControlCount; ++i) {
        const BoundControl& row = prefs::kBoundControls[i];
        EXPECT_EQ(QString::fromStdString(section(*fresh, row)->getValue(row.key)), valuesFor(i).changed) << row.key;
    }
}

// A stored value a control cannot take shows as the nearest it can, and SAVE stores that.
TEST_F(BoundControlsTest, AStoredValueOutOfTheControlsRangeIsShownAndSavedAsTheNearestItTakes)
{
    const struct {
        const char* key;
        prefs::BoundSection section;
        const char* stored;
        const char* saved;
    } cases[] = {
        {"iconposition", prefs::BoundSection::GameCapture, "42", "0"},   // no such position: the first
        {"textcolor", prefs::BoundSection::GameCapture, "-3", "0"},
        {"orientation_3d", prefs::BoundSection::Global, "9", "1"},
        {"effect_render_mothod", prefs::BoundSection::Global, "7", "3"}, // the first renderer offered
        {"audio_samples_per_seconds", prefs::BoundSection::Level, "12345", "22050"},
        {"deinterlace", prefs::BoundSection::Global, "maybe", "false"},
        {"AudioVolCam", prefs::BoundSection::Global, "5000", "1023"},   // the slider's end
        {"AudioVolScreen", prefs::BoundSection::Global, "-20", "0"},    // no unsigned number: 0
        {"g_highlightsize", prefs::BoundSection::Global, "many", "0"}, // no number: reads as 0
    };
    store->setCurrentLevel(settings::LevelCustom);
    for (const auto& c : cases)
        prefs::sectionOf(*store, c.section, settings::LevelCustom)->setText(c.key, c.stored);
    store->getGameCaptureSettings()->setGameFpsLimit(30);
    open(settings::LevelCustom);
    ASSERT_TRUE(controller->save());
    auto fresh = reread();
    for (const auto& c : cases)
        EXPECT_EQ(prefs::sectionOf(*fresh, c.section, settings::LevelCustom)->getValue(c.key), c.saved) << c.key;
}

// The shipped files hold none of these keys: a key with a default in the key table shows it
// (and gets it written), any other shows as off, 0 or nothing.
TEST_F(BoundControlsTest, AKeyMissingFromTheFileShowsTheKeyTablesDefault)
{
    const struct {
        const char* key;
        QString shown;
    } cases[] = {
        {"antilag_use", "true"},        {"enable_3d_streaming", "false"}, {"orientation_3d", "1"},
        {"effect_render_mothod", "3"},  {"autolive", "false"},            {"restart_stream_interval", "0"},
        {"g_highlightsize", "0"},       {"showhookedprocess", "false"},   {"iconposition", "0"},
    };
    // The shipped file holds every game-capture key: two are taken out of it, as a file of an
    // earlier version lacks them.
    {
        const std::string path = folder.file("strevix_global.xml");
        std::ifstream in(path);
        std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        for (const char* key : {"showhookedprocess", "iconposition"})
            xml = std::regex_replace(xml, std::regex(std::string("<") + key + ">[^<]*</" + key + ">"), "");
        std::ofstream(path, std::ios::trunc) << xml;
        store->reloadAll();
    }
    auto global = store->getGlobalSettings();
    auto game = store->getGameCaptureSettings();
    for (const auto& c : cases) {
        std::string text;
        ASSERT_FALSE(global->tryGetText(text, c.key) || game->tryGetText(text, c.key)) << c.key;
    }
    open(settings::LevelCustom);
    for (const auto& c : cases) {
        const BoundControl* row = nullptr;
        for (int i = 0; i < prefs::kBoundControlCount; ++i)
            if (std::string(prefs::kBoundControls[i].key) == c.key)
                row = &prefs::kBoundControls[i];
        ASSERT_NE(row, nullptr) << c.key;
        EXPECT_EQ(shown(*row), c.shown) << c.key;
    }
    const std::string files = settle();
    EXPECT_NE(files.find("<antilag_use>true</antilag_use>"), std::string::npos);
    EXPECT_NE(files.find("<orientation_3d>1</orientation_3d>"), std::string::npos);
    EXPECT_NE(files.find("<effect_render_mothod>3</effect_render_mothod>"), std::string::npos);
}

} // namespace
