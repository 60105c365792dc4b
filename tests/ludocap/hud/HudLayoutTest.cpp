// The HUD's layout table with the widest values it shows, in English and in the Russian of the
// studio's catalogue: the texts of every presentation (the main HUD, each page of the
// interactive panel, the status panel), laid out with the real fonts, do not run into each
// other and stay inside their panels.
#include "ludocap/core/HudTexts.h"
#include "ludocap/hud/HudImages.h"
#include "ludocap/hud/HudPanels.h"
#include "tests/ludocap/hud/HudFakes.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>
#include <string>
#include <vector>

using namespace hudtest;

namespace {

// The catalogue's Russian for the HUD's own words, as the studio sends them to the game.
bool loadRussian(ludocap::HudTexts& texts)
{
    pugi::xml_document doc;
    if (!doc.load_file(STREVIX_SOURCE_DIR "/resources/translations/strevix_ru.ts"))
        return false;
    int applied = 0;
    for (pugi::xml_node context : doc.child("TS").children("context")) {
        if (std::string(context.child_value("name")) != "GameHud")
            continue;
        for (pugi::xml_node message : context.children("message"))
            for (int id = 0; id < ludocap::HudTextCount; ++id)
                if (std::string(message.child_value("source")) == ludocap::kHudTextEnglish[id])
                    applied += texts.apply(std::to_string(id) + ":" + message.child_value("translation"));
    }
    return applied > 20;
}

bool intersect(const KRTextBox& a, const KRTextBox& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string describe(const KRTextBox& b)
{
    std::ostringstream s;
    s << "\"" << b.text.substr(0, 40) << "\" line " << b.line << " (" << b.left << ", " << b.top << ")-(" << b.right
      << ", " << b.bottom << ") size " << b.size;
    return s.str();
}

class HudLayoutTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        int objects = 0;
        addHudFonts(text, fonts, objects, "HudLayoutTest");
        ASSERT_EQ(objects, 6) << "the HUD's six fonts from the system's font files";
        panels = std::make_unique<HudPanels>(api, text, fonts, gui, HudPanels::Seams {});
        panels->setLists(&chat, &twitter);
        if (GetParam()) {
            ASSERT_TRUE(loadRussian(russian));
            frame.texts = &russian;
        }
        // The widest values.
        frame.recordStateView = frame.recording = frame.stopwatchRunning = true;
        frame.stopwatchSeconds = 86399; // 23:59:59
        frame.rateText = "9999";
        frame.statisticsText = "999 / 999";
        frame.cpuPercent = 100;
        frame.channelName = "WWW.STREVIX.TV/" + std::string(80, 'W');
        frame.hotKeyText = [](int) { return std::string("Ctrl+Shift+Alt+Page Down"); };
        frame.typedText = std::string(200, 'W');
        frame.twitterLoggedIn = true;
        for (int i = 0; i < 12; ++i) {
            ludocap::ChatEntry e;
            e.time = "23:59";
            e.user = i % 2 ? "WWWWWWWWWWWWWWWWWWWW" : "ann";
            e.text = i == 11 ? std::string(250, 'W') : "short line " + std::to_string(i);
            e.colour = 0xFFFFFF00u;
            chat.push_back(e);
            twitter.push_back({std::string(i == 11 ? 250 : 40, 'W'), 1});
        }
    }
    // Lays one presentation out at (x, y); its table.
    template <class Draw>
    std::vector<KRTextBox> layout(Draw draw)
    {
        std::vector<KRTextBox> table;
        text.RecordLayout(&table);
        draw();
        text.RecordLayout(nullptr);
        return table;
    }
    void expectReadable(const std::vector<KRTextBox>& table, int left, int top, int width, int height,
                        const std::string& what)
    {
        ASSERT_GT(table.size(), 5u) << what;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const KRTextBox& a = table[i];
            EXPECT_TRUE(a.left >= left && a.top >= top && a.right <= left + width && a.bottom <= top + height)
                << what << ": " << describe(a) << " outside the panel";
            for (std::size_t j = i + 1; j < table.size(); ++j)
                EXPECT_FALSE(intersect(a, table[j])) << what << ": " << describe(a) << " runs into " << describe(table[j]);
        }
    }

    DrawLog log;
    KRApi api = fakeApi(&log);
    SystemFontText text {1920, 1080};
    HudFonts fonts;
    GuiManager gui;
    std::deque<ludocap::ChatEntry> chat;
    std::deque<ludocap::TwitterEntry> twitter;
    std::unique_ptr<HudPanels> panels;
    ludocap::HudTexts russian;
    HudFrame frame;
};

constexpr int kX = 40, kY = 30;

TEST_P(HudLayoutTest, TheMainHudsTextsStayApartWithEveryStatusLine)
{
    for (int code = 0; code <= 10; ++code) {
        frame.warningCode = code;
        const auto table = layout([&] {
            panels->RestoreHUDDeviceObjects(frame);
            panels->DrawHUDPanels(frame, kX, kY);
        });
        // The main panel and, 10 pixels below it, the chat list.
        expectReadable(table, kX, kY, HudImage(HudHeaderPanel).width, HudImage(HudLogoPanel).height + 10 +
                       HudImage(HudHeaderPanel).height, "warning code " + std::to_string(code));
    }
}

TEST_P(HudLayoutTest, EveryPageOfTheInteractivePanelKeepsItsTextsApart)
{
    for (int mode : {0, 1, 2})
        for (bool loggedIn : {true, false}) {
            frame.twitterLoggedIn = loggedIn;
            frame.warningCode = 4; // the longest English line
            int hudMode = mode;
            const auto table = layout([&] {
                panels->RestoreChatPanelDeviceObjects(frame);
                panels->DrawInteractiveHUD(frame, kX, kY, hudMode);
            });
            const KRImage& panel = HudImage(HudChatPanel);
            expectReadable(table, kX, kY, panel.width, panel.height,
                           "page " + std::to_string(mode) + (loggedIn ? "" : ", not logged in to Twitter"));
        }
}

TEST_P(HudLayoutTest, ALongStatusStaysInsideTheStatusPanel)
{
    panels->RestoreHUDDeviceObjects(frame);
    panels->ShowStatusPanel(true, std::string(4000, 'W'), 2);
    const auto table = layout([&] { panels->DrawWarningPanel(kX, kY); });
    const KRImage& panel = HudImage(HudWarningPanel);
    expectReadable(table, kX, kY, panel.width, panel.height, "the status panel");
}

INSTANTIATE_TEST_SUITE_P(Languages, HudLayoutTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Russian" : "English"; });

} // namespace
