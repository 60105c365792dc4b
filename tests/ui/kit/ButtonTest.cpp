// Skinned buttons: which picture shows, captions, resizing and the callbacks.
#include "KitTestSupport.h"
#include "core/text/ImageHelpers.h"
#include "ui/kit/Button.h"
#include "ui/kit/TextStyle.h"

#include <QtGui/QCursor>
#include <QtGui/QEnterEvent>
#include <QtGui/QPixmap>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

const QRgb kNormal = qRgb(10, 10, 10), kHover = qRgb(20, 20, 20), kPressed = qRgb(30, 30, 30),
           kDisabled = qRgb(40, 40, 40);

struct ShownCase {
    const char* name;
    bool enabled;
    bool down;
    bool checkable;
    bool checked;
    bool entered;
    bool cursorInside;
    QRgb shown;
};

TEST(ButtonTest, ThePictureFollowsDisabledThenPressedThenHover)
{
    const ShownCase cases[] = {
        {"idle", true, false, false, false, false, false, kNormal},
        {"hover", true, false, false, false, true, true, kHover},
        {"entered but cursor gone", true, false, false, false, true, false, kNormal},
        {"cursor without enter", true, false, false, false, false, true, kNormal},
        {"down", true, true, false, false, true, true, kPressed},
        {"checked toggle", true, false, true, true, false, false, kPressed},
        {"disabled and down", false, true, false, false, true, true, kDisabled},
        {"disabled and checked", false, false, true, true, false, false, kDisabled},
    };
    for (const ShownCase& c : cases) {
        QWidget window;
        window.setGeometry(0, 0, 300, 200);
        Button button(&window);
        button.setImages(solid(40, 20, kNormal), solid(40, 20, kHover), solid(40, 20, kPressed),
                         solid(40, 20, kDisabled));
        button.move(10, 10);
        window.show();
        button.setCheckable(c.checkable);
        button.setChecked(c.checked);
        button.setDown(c.down);
        button.setEnabled(c.enabled);
        if (c.entered) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(15, 15));
            QApplication::sendEvent(&button, &enter);
        }
        QCursor::setPos(c.cursorInside ? button.mapToGlobal(QPoint(5, 5)) : button.mapToGlobal(QPoint(200, 150)));
        EXPECT_EQ(button.currentImage().pixel(0, 0), c.shown) << c.name;
    }
}

TEST(ButtonTest, TheSpaceKeyNeverClicksASkinnedButton)
{
    Button button(nullptr);
    button.setImages(solid(40, 20, kNormal), solid(40, 20, kHover), solid(40, 20, kPressed), solid(40, 20, kDisabled));
    CountingHandler clicked;
    button.setClickedHandler(&clicked);
    button.show();
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Space);
    QTest::keyClick(&button, Qt::Key_Return);
    EXPECT_EQ(clicked.calls, 0);
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicked.calls, 1);
}

TEST(ButtonTest, PressReleaseAndClickRunTheirOwnHandlers)
{
    Button button(nullptr);
    button.setImages(solid(40, 20, kNormal), solid(40, 20, kHover), solid(40, 20, kPressed), solid(40, 20, kDisabled));
    std::string order;
    CountingHandler pressed([&] { order += "p"; }), released([&] { order += "r"; }), clicked([&] { order += "c"; });
    button.setPressedHandler(&pressed);
    button.setReleasedHandler(&released);
    button.setClickedHandler(&clicked);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(order, "prc");
    button.setClickedHandler(nullptr);
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(order, "prcpr");
}

struct FitCase {
    const char* text;
    int textWidth;
    int available;
    const char* shown;
};

TEST(ButtonTest, ARunTimeCaptionIsCutWhenItDoesNotFit)
{
    const FitCase cases[] = {
        {"Camera", 60, 100, "Camera"},        // fits with the 10-pixel allowance
        {"Camera", 60, 70, "Camera"},         // exactly fits
        {"Webcam HD 720", 130, 75, "Webcam..."},   // (75 - 10) / 130 = 0.5 of 13 characters -> 6
        {"Webcam HD 720", 130, 8, "Webcam HD 720"}, // under 10 pixels: drawn uncut
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(Button::fitCaption(c.text, c.textWidth, c.available), QString(c.shown)) << c.text << " " << c.available;
}

TEST(ButtonTest, IconsAndMarginsTakeTheirShareOfTheCaptionWidth)
{
    Button button(nullptr);
    button.resize(214, 26);
    button.setTextRightMargin(25);
    button.setTextOffset(QPoint(8, 17));
    EXPECT_EQ(button.captionSpace(), 214 - 25 - 8);
    QPixmap chip(10, 10);
    chip.fill(Qt::green);
    button.setIcon(QIcon(chip));
    button.setRightIcon(QIcon(chip));
    EXPECT_EQ(button.captionSpace(), 214 - 25 - 8 - 25 - 66);
}

TEST(ButtonTest, ACaptionWithoutASecondStyleIsTheSameOnAllFourPictures)
{
    Button button(nullptr);
    const QImage base = solid(80, 24, qRgb(60, 60, 60));
    button.setImages(base, base, base, base);
    button.setCaption("OK", &styleButtonCaptionLarge);
    EXPECT_NE(button.stateImage(0), base) << "the caption was drawn";
    for (int s = 1; s < 4; ++s)
        EXPECT_EQ(button.stateImage(s), button.stateImage(0)) << s;
    Button second(nullptr);
    second.setImages(base, base, base, base);
    second.setCaption("OK", &styleButtonCaptionLarge, &styleButtonCaptionDark);
    EXPECT_EQ(second.stateImage(2), button.stateImage(2));
    EXPECT_NE(second.stateImage(3), button.stateImage(3));
}

TEST(ButtonTest, ResizingPicturesGivenInMemoryScalesThemThemselves)
{
    Button button(nullptr);
    button.setImages(solid(20, 20, kNormal), solid(20, 20, kHover), solid(20, 20, kPressed), solid(20, 20, kDisabled));
    button.setGeometryScaled(3, 4, 100, 26);
    EXPECT_EQ(button.geometry(), QRect(3, 4, 100, 26));
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(button.stateImage(s).size(), QSize(100, 26)) << s;
    EXPECT_EQ(button.stateImage(1).pixel(50, 13), kHover);
}

TEST(ButtonTest, ResizingReloadsTheArtworkSoCaptionsGo)
{
    const std::string normal = ":/res/transp/button/button.png";
    const QImage artwork(QString::fromStdString(normal));
    ASSERT_FALSE(artwork.isNull()) << "the compiled-in artwork is linked";
    Button button(nullptr);
    button.setImages(normal, ":/res/transp/button/button_h.png", ":/res/transp/button/button_p.png",
                     ":/res/transp/button/button_d.png");
    EXPECT_EQ(button.size(), artwork.size());
    button.setCaption("SAVE", &styleSmallButtonCaption);
    const QImage withCaption = button.stateImage(0);
    button.setGeometryScaled(0, 0, 120, 20);
    EXPECT_EQ(button.stateImage(0), buildNineSliceImage(artwork, 120, 20, 6, 6));
    EXPECT_NE(withCaption, artwork.convertToFormat(withCaption.format()));
}

TEST(ButtonTest, AMissingPictureCountsAsEmpty)
{
    Button button(nullptr);
    button.resize(33, 17);
    EXPECT_EQ(button.sizeHint(), QSize(33, 17)) << "no picture yet: the widget's size";
    button.setImages(std::string(":/res/transp/no-such.png"), "", "", "");
    EXPECT_TRUE(button.stateImage(0).isNull());
    EXPECT_EQ(button.sizeHint(), QSize(0, 0));
}

} // namespace
