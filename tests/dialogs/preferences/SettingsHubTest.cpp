// The preferences controller as the UI hub's controller of the preferences window: the hub's
// ShowWindowsCmd fills and shows it (the first time on the General tab), reports it visible,
// and SAVE and CANCEL hand the screen back to the main window through the hub.
#include "tests/dialogs/preferences/PreferencesTestSupport.h"

#include "core/settings/QualityLevels.h"
#include "ui/hotkeys/HotKeyReach.h"
#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Label.h"
#include "ui/kit/Slider.h"
#include "ui/shell/UICommander.h"

#include <QComboBox>

namespace {

class SettingsInHub : public PreferencesFixture {
protected:
    SettingsInHub()
    {
        store->setCurrentLevel(settings::LevelHigh);
        UICommander::Seams seams;
        seams.settings = [this](CommandTarget* parent, const char* name) -> WindowController* {
            SettingsCommander::Seams s;
            s.commandRoot = &treeRoot;
            s.settings = [this] { return store.get(); };
            s.post = [this](Command* c) { posted.push_back(c); };
            hubController = new SettingsCommander(parent, name, std::move(s));
            return hubController;
        };
        hub = new UICommander(&treeRoot, "UICommander", std::move(seams));
        treeRoot.addChild(hub);
        hubController->initialize();
    }
    ~SettingsInHub() override
    {
        treeRoot.removeChild(hub);
        delete hub;
    }
    void showWindows(HubWindows mask)
    {
        ShowWindowsCmd show(mask);
        treeRoot.execCommand(&show);
    }
    HubWindows visibleMask()
    {
        GetVisibleWindowsCmd visible;
        treeRoot.execCommand(&visible);
        return visible.windows;
    }
    SettingsWindow* window() const { return hubController->window(); }

    CommandRootFake treeRoot{"TreeRoot"}; // the top of the tree: every command goes down to the hub
    UICommander* hub = nullptr;
    SettingsCommander* hubController = nullptr;
};

TEST_F(SettingsInHub, FirstShowingOpensTheGeneralTabAndLoadsThePage)
{
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(hub->holderOf(HubWindow::Preferences)->firstWindow(HubWindow::Preferences), window());
    EXPECT_FALSE(window()->isVisible());
    showWindows(HubWindow::Preferences);
    ASSERT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->currentTab(), SettingsWindow::TabGeneral);
    EXPECT_TRUE(window()->btnTabGeneral->isChecked());
    EXPECT_TRUE(visibleMask().has(HubWindow::Preferences));
    for (int tab = 1; tab <= SettingsWindow::kTabCount; ++tab)
        for (QWidget* widget : window()->tabWidgets(tab))
            EXPECT_EQ(widget->isVisible(), tab == 1) << "tab " << tab;
    // Controls in no tab never show.
    EXPECT_FALSE(window()->checkAllowSpiking->isVisible());
    EXPECT_FALSE(window()->sliderCameraVolume->isVisible());
    auto* page = dynamic_cast<NullWebView*>(window()->webPreferences);
    ASSERT_NE(page, nullptr);
    const QString first = page->url().toString();
    EXPECT_TRUE(first.startsWith("http://www.zelmora.com/modules/preferences?channel=")) << first.toStdString();
    EXPECT_TRUE(first.contains("&userName=") && first.contains("&password=")) << first.toStdString();
    EXPECT_TRUE(page->delegatesLinks());
}

TEST_F(SettingsInHub, SwitchingTabsShowsExactlyTheChosenTab)
{
    showWindows(HubWindow::Preferences);
    window()->btnTabHotkeys->click();
    EXPECT_EQ(window()->currentTab(), SettingsWindow::TabHotkeys);
    EXPECT_TRUE(window()->btnTabHotkeys->isChecked());
    EXPECT_FALSE(window()->btnTabGeneral->isChecked());
    for (int tab = 1; tab <= SettingsWindow::kTabCount; ++tab)
        for (QWidget* widget : window()->tabWidgets(tab))
            EXPECT_EQ(widget->isVisible(), tab == SettingsWindow::TabHotkeys) << "tab " << tab;
    // A later showing keeps the tab the user left and fills the controls again.
    showWindows(HubWindow::Main);
    EXPECT_FALSE(visibleMask().has(HubWindow::Preferences));
    store->getGlobalSettings()->setAntilagUse(false);
    showWindows(HubWindow::Preferences);
    EXPECT_EQ(window()->currentTab(), SettingsWindow::TabHotkeys);
    EXPECT_FALSE(window()->checkAntiLag->isChecked());
}

TEST_F(SettingsInHub, SaveAndCancelHandTheScreenBackToTheMainWindow)
{
    showWindows(HubWindow::Preferences);
    window()->btnSave->click();
    EXPECT_FALSE(window()->isVisible());
    showWindows(HubWindow::Preferences);
    ASSERT_TRUE(window()->isVisible());
    window()->btnClose->click();
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(treeRoot.count(ShowWindowsCmd::kId), 4);
}

// The keys reached everywhere when the window was made; the desktop refused them since: the
// hot-key tab tells the user how they behave now.
TEST_F(SettingsInHub, TheHotKeyTabTellsOfARefusalThatCameAfterTheWindowWasMade)
{
    ASSERT_EQ(window()->labelHotKeyReach, nullptr) << "the keys do not reach everywhere here";
    showWindows(HubWindow::Preferences);
    hotKeysRefusedByPortal();
    window()->btnTabHotkeys->click();
    ASSERT_NE(window()->labelHotKeyReach, nullptr);
    EXPECT_TRUE(window()->labelHotKeyReach->isVisible());
    EXPECT_NE(window()->labelHotKeyReach->text().indexOf("only while a Strevix window has focus"), -1);
    window()->btnTabGeneral->click();
    EXPECT_FALSE(window()->labelHotKeyReach->isVisible());
}

} // namespace
