#include "dialogs/devices/ColorCorrectionWindowCommander.h"

#include "core/Commands.h"
#include "tests/pipeline/PipelineSettings.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Label.h"
#include "ui/kit/Slider.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class Colour : public ::testing::Test {
protected:
    std::unique_ptr<ColorCorrectionWindowCommander> make()
    {
        ColorCorrectionWindowCommander::Seams seams;
        seams.global = [this] { return &s.global(); };
        seams.execute = [this](Command& c) {
            if (auto* cc = dynamic_cast<ColorCorrectionSettingsCmd*>(&c))
                sent.push_back({cc->luminance, cc->colour, cc->hue, cc->standard});
        };
        seams.broadcastState = [this] { return state; };
        auto c = std::make_unique<ColorCorrectionWindowCommander>(nullptr, "ColorCorrectionWindowCommander", seams);
        c->initialize();
        return c;
    }
    std::string text(const char* key)
    {
        std::string t;
        s.global().tryGetText(t, key);
        return t;
    }
    PipelineSettings s;
    std::vector<ColorCorrection> sent;
    BroadcastState state = BroadcastState::Idle;
};

TEST_F(Colour, StoredLevelIsShownAsItsSliderPositionAndThatIsStoredExactly)
{
    s.global().setText("color_general_factor", "1.3");
    s.global().setColorCorrectionEnabled(true);
    auto c = make();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_DOUBLE_EQ(sent[0].luma, 1.3) << "the stored correction applies at start-up";
    c->showWindow();
    ColorCorrectionWindow* w = c->window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->slider(0)->value(), 666);
    EXPECT_EQ(w->valueLabel(0)->text(), "1.3008");
    EXPECT_EQ(c->videoLevel(), 666 / 512.0);
    EXPECT_EQ(text("color_general_factor"), "1.30078125") << "read back exactly";
    EXPECT_DOUBLE_EQ(ColorCorrectionWindowCommander::readValue(s.global(), "color_general_factor", 1.0), 1.30078125);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_DOUBLE_EQ(sent[1].luma, 1.30078125);
    EXPECT_DOUBLE_EQ(sent[1].chroma, 1.30078125);
}

TEST_F(Colour, AnglesComeBackAsTheyWereSet)
{
    for (int degrees : {45, 90, 30, -1, -180, 180}) {
        s.global().setText("color_chroma_angle_shift", "x"); // replaced below
        ColorCorrectionWindowCommander::writeValue(s.global(), "color_chroma_angle_shift",
                                                   ColorCorrectionWindow::radiansOf(degrees));
        auto c = make();
        c->showWindow();
        EXPECT_EQ(c->window()->slider(3)->value(), degrees);
        EXPECT_EQ(c->window()->valueLabel(3)->text(), QString::number(degrees));
        auto again = make();
        again->showWindow();
        EXPECT_EQ(again->window()->slider(3)->value(), degrees) << "no drift from one opening to the next";
    }
    // Six significant digits, as older settings files hold them.
    s.global().setText("color_chroma_angle_shift", "0.785398");
    auto c = make();
    c->showWindow();
    EXPECT_EQ(c->window()->slider(3)->value(), 45);
}

TEST_F(Colour, UnreadableOrMissingValuesFallBackToTheDefaults)
{
    s.global().setText("color_luma_factor", "garbage");
    s.global().setText("color_chroma_factor", "");
    s.global().setText("color_chroma_angle_shift", "nan");
    auto c = make();
    EXPECT_EQ(c->lumaLevel(), 1.0);
    EXPECT_EQ(c->chromaLevel(), 1.0);
    EXPECT_EQ(c->chromaShift(), 0.0);
    EXPECT_EQ(c->videoLevel(), 1.0);
    EXPECT_EQ(text("color_general_factor"), "1") << "a missing key is written with its default";
}

TEST_F(Colour, DisablingSendsTheNeutralCorrectionAndEnablingTheValues)
{
    s.global().setText("color_luma_factor", "0.5");
    auto c = make();
    ASSERT_EQ(sent.back(), ColorCorrection{}) << "switched off: neutral";
    c->showWindow();
    ColorCorrectionWindow* w = c->window();
    EXPECT_FALSE(w->slider(1)->isEnabled());
    sent.clear();
    w->slider(1)->setValue(768); // while off: stored, not sent
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(text("color_luma_factor"), "1.5");
    w->enableBox()->setCheckState(Qt::Checked);
    EXPECT_TRUE(w->slider(1)->isEnabled());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (ColorCorrection{1.5, 1.0, 0.0, LumaStandard::Bt601}));
    EXPECT_EQ(text("color_correction_enabled"), "true");
    w->enableBox()->setCheckState(Qt::Unchecked);
    EXPECT_EQ(sent.back(), ColorCorrection{});
    EXPECT_FALSE(w->slider(0)->isEnabled());
    EXPECT_FALSE(w->valueLabel(0)->isEnabled());
}

TEST_F(Colour, StoredCorrectionAppliesWhenEnabledWithoutTheAutomaticWindow)
{
    s.global().setColorCorrectionEnabled(true);
    s.global().setShowColorCorrectionWindow(false);
    s.global().setText("color_chroma_factor", "0.25");
    auto c = make();
    EXPECT_EQ(sent.back(), (ColorCorrection{1.0, 0.25, 0.0, LumaStandard::Bt601}));
    state = BroadcastState::OnAir;
    StartBroadcastFinishedCmd started;
    c->execCommand(&started);
    EXPECT_EQ(sent.back(), (ColorCorrection{1.0, 0.25, 0.0, LumaStandard::Bt601}));
    EXPECT_EQ(c->window(), nullptr) << "the window opens by itself only with the preference";

    s.global().setShowColorCorrectionWindow(true);
    c->execCommand(&started);
    ASSERT_NE(c->window(), nullptr);
    EXPECT_TRUE(c->window()->isVisible());
    StopBroadcastRequestCmd stop;
    c->execCommand(&stop);
    EXPECT_FALSE(c->window()->isVisible());
    ShowColorCorrectionCmd show;
    c->execCommand(&show);
    EXPECT_TRUE(c->window()->isVisible());
}

TEST_F(Colour, EscapeDoesNotCloseAndStopBeforeAnyWindowDoesNothing)
{
    auto c = make();
    StopBroadcastRequestCmd stop;
    c->execCommand(&stop);
    EXPECT_EQ(c->window(), nullptr);
    c->showWindow();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(c->window(), &escape);
    EXPECT_TRUE(c->window()->isVisible());
}

} // namespace
