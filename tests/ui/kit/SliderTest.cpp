// Sliders: the generated style sheet, the snap and the handle pictures.
#include "KitTestSupport.h"
#include "ui/kit/Slider.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const QString kGroove = ":/res/transp/AudioMixWnd/slider_h_bg_fill.png";
const QString kHandleNormal = ":/res/transp/AudioMixWnd/slider_h_n.png", kSecond = ":/res/transp/AudioMixWnd/slider_h_p.png",
              kDragged = ":/res/transp/AudioMixWnd/slider_h_h.png", kHandleDisabled = ":/res/transp/AudioMixWnd/slider_h_d.png";

void mixerSlider(Slider& slider)
{
    slider.setGeometry(0, 0, 0, 0);
    slider.setGrooveImage(kGroove);
    slider.setHandleImages(kHandleNormal, kSecond, kDragged, kHandleDisabled);
    slider.setRange(0, 1023);
    slider.setValue(700);
    slider.setSnap(512, 20);
}

TEST(SliderTest, ADraggedValueNearTheSnapJumpsAndTheHandlerSeesTheSnapTwice)
{
    Slider slider(Qt::Horizontal, nullptr);
    mixerSlider(slider);
    std::vector<int> seen;
    CountingHandler handler([&] { seen.push_back(slider.value()); });
    slider.valueChangedHandler = &handler;
    slider.setSliderDown(true);   // the user holds the handle
    slider.setValue(505);
    EXPECT_EQ(slider.value(), 512);
    EXPECT_EQ(seen, (std::vector<int>{512, 512}));

    seen.clear();
    slider.setValue(540);   // 28 away: no snap
    EXPECT_EQ(seen, (std::vector<int>{540}));
}

TEST(SliderTest, KeyboardAndProgramChangesNeverSnap)
{
    Slider slider(Qt::Horizontal, nullptr);
    mixerSlider(slider);
    CountingHandler handler;
    slider.valueChangedHandler = &handler;
    slider.setValue(505);
    EXPECT_EQ(slider.value(), 505);
    slider.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(slider.value(), 506);
    EXPECT_EQ(handler.calls, 2);
}

TEST(SliderTest, TheHandlePictureFollowsDragAndEnabledState)
{
    Slider slider(Qt::Horizontal, nullptr);
    mixerSlider(slider);
    EXPECT_EQ(slider.currentHandle(), kHandleNormal);
    slider.setSliderDown(true);
    EXPECT_EQ(slider.currentHandle(), kDragged);
    slider.setEnabled(false);
    EXPECT_EQ(slider.currentHandle(), kHandleDisabled) << "disabled while dragged";
    EXPECT_FALSE(slider.isSliderDown()) << "disabling ends the drag";
    slider.setEnabled(true);
    EXPECT_EQ(slider.currentHandle(), kHandleNormal);
    EXPECT_TRUE(slider.styleSheet().contains("url(" + kHandleNormal + ")"));
}

TEST(SliderTest, TheStyleSheetAndSizeComeFromThePictures)
{
    Slider slider(Qt::Horizontal, nullptr);
    mixerSlider(slider);
    const QImage groove(kGroove), handle(kHandleNormal);
    EXPECT_EQ(slider.size(), QSize(groove.width(), groove.height()));
    EXPECT_EQ(slider.styleSheet(),
              "QSlider::groove:horizontal {background: transparent;background-image: url(" + kGroove +
                  ");background-repeat: no-repeat;border: none;}QSlider::handle:horizontal {background: "
                  "transparent;background-image: url(" + kHandleNormal + ");width: " + QString::number(handle.width()) + "px;}");

    // A handle wider than the groove makes the slider as wide as the handle.
    Slider narrow(Qt::Horizontal, nullptr);
    narrow.setGeometry(0, 0, 0, 0);
    narrow.setGrooveImage(":/res/transp/slider/btn.png");
    narrow.setHandleImages(kGroove, kGroove, kGroove, kGroove);
    EXPECT_EQ(narrow.width(), groove.width());

    Slider bare(Qt::Vertical, nullptr);
    bare.setGrooveImage(":/res/transp/no-such.png");
    bare.setHandleImages("", "", "", "");
    EXPECT_EQ(bare.styleSheet(), "QSlider::groove:vertical {background: none;border: none;}"
                                 "QSlider::handle:vertical {background: none;height: 0px;}");
}

} // namespace
