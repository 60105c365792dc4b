// The control bar window: its read-outs, the width-dependent buttons and the preview box.
#include "dialogs/controlbar/BroadcastWindow.h"
#include "dialogs/controlbar/BroadcastDialogCommander.h"
#include "ReadOutCheck.h"
#include "dialogs/preview/PreviewWindow.h"
#include "ui/kit/Button.h"
#include "ui/kit/Label.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <vector>

TEST(BroadcastWindow, ReadOutsAreFormattedAndTheFreeOneShowsQuestionMarksAbove70)
{
    BroadcastWindow bar(nullptr);
    EXPECT_EQ(bar.timeLabel()->text(), "00:00:00");
    bar.setElapsedTime(1, 2, 3);
    EXPECT_EQ(bar.timeLabel()->text(), "01:02:03");
    bar.setElapsedTime(100, 0, 0);
    EXPECT_EQ(bar.timeLabel()->text(), "100:00:00");
    bar.setExtraValue(70.0);
    EXPECT_EQ(bar.extraLabel()->text(), "70.00");
    bar.setExtraValue(70.01);
    EXPECT_EQ(bar.extraLabel()->text(), "??");
    bar.setExtraValue(std::nan(""));
    EXPECT_EQ(bar.extraLabel()->text(), "??");
    bar.setBitrate(1234);
    bar.setCpuLoad(-3);
    EXPECT_EQ(bar.bitrateLabel()->text(), "1234");
    EXPECT_EQ(bar.cpuLabel()->text(), "-3");
}

// The three bare numbers tell what they are and in which unit when the mouse rests on them.
TEST(BroadcastWindow, EachNumberNamesItsUnitInItsToolTip)
{
    BroadcastWindow bar(nullptr);
    const std::pair<Label*, const char*> rows[] = {
        {bar.extraLabel(), "Frames per second"}, {bar.bitrateLabel(), "kbit/s"}, {bar.cpuLabel(), "percent"}};
    for (const auto& [label, unit] : rows)
        EXPECT_TRUE(label->toolTip().contains(unit)) << unit << ": " << label->toolTip().toStdString();
}

TEST(BroadcastWindow, EveryReadOutDrawsItsWidestTextWhole)
{
    BroadcastWindow bar(nullptr);
    bar.layoutForPreview(true, 640, 360);
    bar.setElapsedTime(100, 59, 59);
    bar.setExtraValue(-10.25);
    bar.setBitrate(99999);
    bar.setCpuLoad(100);
    for (Label* label : {bar.timeLabel(), bar.extraLabel(), bar.bitrateLabel(), bar.cpuLabel()}) {
        const QImage drawn = label->grab().toImage();
        EXPECT_TRUE(readout_check::drawnWhole(drawn, drawn.rect(), label->font(), label->text()))
            << label->text().toStdString() << " at " << label->font().pixelSize() << " px in "
            << label->width() << "x" << label->height();
    }
}

TEST(BroadcastWindow, From1280PixelsMixerReplacesAudioAndTheRightButtonsFollowTheEdge)
{
    BroadcastWindow bar(nullptr);
    for (int width : {1279, 1280, 1920}) {
        bar.resize(width, BroadcastWindow::kHeight);
        bar.arrangeButtons();
        const bool wide = width >= 1280;
        EXPECT_EQ(bar.mixerButton()->isVisibleTo(&bar), wide) << width;
        EXPECT_EQ(bar.audioButton()->isVisibleTo(&bar), !wide) << width;
        EXPECT_EQ(bar.minimizeButton()->geometry().right() + 1, width - 20);
        EXPECT_EQ(bar.zoomInButton()->geometry().right() + 1, bar.minimizeButton()->x() - 10);
        EXPECT_EQ(bar.zoomOutButton()->geometry().right() + 1, bar.zoomInButton()->x());
        EXPECT_EQ(bar.mix3dButton()->geometry().right() + 1, bar.zoomOutButton()->x() - 10);
        EXPECT_EQ(bar.cameraButton()->geometry().right() + 1, bar.screenButton()->x());
        EXPECT_EQ(bar.minimizeButton()->y(), 10);
    }
}

TEST(BroadcastWindow, ThePreviewBoxFitsTheVideosShape)
{
    EXPECT_EQ(BroadcastWindow::previewBox(640, 480), QRect(5, 7, 112, 84));
    EXPECT_EQ(BroadcastWindow::previewBox(480, 640), QRect(28, 5, 66, 88));
    EXPECT_EQ(BroadcastWindow::previewBox(500, 500), QRect(17, 5, 88, 88));
    EXPECT_EQ(BroadcastWindow::previewBox(1280, 720), QRect(5, 18, 112, 63));
}

TEST(BroadcastWindow, WithoutThePreviewTheLeftSideMoves112PixelsLeft)
{
    BroadcastWindow bar(nullptr);
    bar.layoutForPreview(true, 640, 480);
    EXPECT_EQ(bar.preview()->geometry(), QRect(5, 7, 112, 84));
    EXPECT_EQ(bar.timeLabel()->geometry(), QRect(148, 16, 130, 20));
    EXPECT_EQ(bar.stopButton()->pos(), QPoint(338, 9));
    bar.layoutForPreview(false, 640, 480);
    EXPECT_EQ(bar.timeLabel()->geometry(), QRect(36, 16, 130, 20));
    EXPECT_EQ(bar.extraLabel()->pos(), QPoint(51, 48));
    EXPECT_EQ(bar.cpuLabel()->pos(), QPoint(188, 48));
    EXPECT_EQ(bar.stopButton()->pos(), QPoint(226, 9));
    EXPECT_EQ(bar.mixerButton()->pos(), QPoint(313, 9));
    EXPECT_EQ(bar.statusImage()->pos(), QPoint(23, 67));
}

// The left-hand children never cover one another, with the preview in the bar or away, and each
// read-out's box holds the widest text it shows.
TEST(BroadcastWindow, TheLeftHandChildrenDoNotOverlapInEitherPreviewMode)
{
    BroadcastWindow bar(nullptr);
    bar.resize(1280, BroadcastWindow::kHeight);
    bar.arrangeButtons();
    // The longest status text the bar shows.
    bar.statusImage()->setImage(BroadcastDialogCommander::composeStatusImage(
        QImage(":/res/transp/Icon/status_warning.png"), "INTERNET TO SLOW FOR QUALITY", 0xFFFFFF00u));
    for (bool inBar : {true, false}) {
        bar.layoutForPreview(inBar, 640, 480);
        std::vector<std::pair<const char*, QRect>> boxes = {
            {"time", bar.timeLabel()->geometry()},     {"extra", bar.extraLabel()->geometry()},
            {"bitrate", bar.bitrateLabel()->geometry()}, {"cpu", bar.cpuLabel()->geometry()},
            {"STOP", bar.stopButton()->geometry()},    {"MIXER", bar.mixerButton()->geometry()},
            {"status", bar.statusImage()->geometry()}};
        if (inBar)
            boxes.push_back({"preview", bar.preview()->geometry()});
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_GE(boxes[i].second.left(), 0) << boxes[i].first << " in bar " << inBar;
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(boxes[i].second.intersects(boxes[j].second))
                    << boxes[i].first << " " << boxes[j].first << " in bar " << inBar;
        }
    }
    bar.setExtraValue(-10.25);
    bar.setBitrate(99999);
    bar.setCpuLoad(100);
    for (Label* label : {bar.extraLabel(), bar.bitrateLabel(), bar.cpuLabel()})
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
            << label->text().toStdString() << " at " << label->font().pixelSize() << " px";
}

// Every read-out and the streaming state sit on the bar's clock face, with the preview in the bar
// or away: the bar drawn with the read-outs blank shows, in each read-out's box, only the face's
// dark pixels, none of the bar's lighter skin nor the edge of a well.
TEST(BroadcastWindow, EveryReadOutSitsOnTheClockFaceInEitherPreviewMode)
{
    BroadcastWindow bar(nullptr);
    bar.resize(1280, BroadcastWindow::kHeight);
    bar.arrangeButtons();
    // The status box as wide as the longest state's, drawn empty.
    const QImage longest = BroadcastDialogCommander::composeStatusImage(
        QImage(":/res/transp/Icon/status_warning.png"), "OR STOP AND LOWER CPU QUALITY", 0xFFFFFF00u);
    QImage blank(longest.size(), QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    bar.statusImage()->setImage(blank);
    for (Label* label : {bar.timeLabel(), bar.extraLabel(), bar.bitrateLabel(), bar.cpuLabel()})
        label->setText("");
    auto onFace = [](QRgb pixel) { return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) <= 16; };
    for (bool inBar : {true, false}) {
        bar.preview()->setVisible(inBar);
        bar.setPreviewInBar(inBar);
        bar.layoutForPreview(inBar, 640, 480);
        const QImage drawn = bar.grab().toImage();
        // The skin itself is drawn: left of the face (the skin starts at 116, less 112 with the
        // preview away) its own lighter colour shows.
        EXPECT_FALSE(onFace(drawn.pixel((inBar ? 116 : 4) + 5, 50))) << "no skin, in bar " << inBar;
        const std::pair<const char*, QRect> boxes[] = {
            {"time", bar.timeLabel()->geometry()},       {"extra", bar.extraLabel()->geometry()},
            {"bitrate", bar.bitrateLabel()->geometry()}, {"cpu", bar.cpuLabel()->geometry()},
            {"status", QRect(bar.statusImage()->pos(), longest.size())}};
        for (const auto& [name, box] : boxes) {
            ASSERT_TRUE(drawn.rect().contains(box)) << name;
            int off = 0;
            QPoint first(-1, -1);
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    if (!onFace(drawn.pixel(x, y)) && off++ == 0)
                        first = QPoint(x, y);
            EXPECT_EQ(off, 0) << name << " in bar " << inBar << ": first at " << first.x() << "," << first.y()
                              << " of " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
        }
    }
}
