#include "dialogs/common/DialogCodes.h"
#include "dialogs/devices/CamPropertiesWindow.h"
#include "dialogs/devices/DeviceConfInputItemWidget.h"
#include "dialogs/devices/MediaTypeGroups.h"
#include "tests/dialogs/devices/DeviceTestSupport.h"
#include "ui/kit/Button.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QStringList items(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

struct GroupingCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> types; // format, display name
    int current;                                           // index into types, -1 none, -2 unlisted
    QStringList formats;
    int group;
    QStringList sizes;
    int chosen;
};

class Grouping : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(Grouping, FormatsSizesAndPreselection)
{
    const GroupingCase& c = GetParam();
    std::vector<MediaTypePtr> list;
    for (const auto& [format, name] : c.types)
        list.push_back(type(format, name));
    MediaTypePtr current;
    if (c.current >= 0)
        current = type(c.types[c.current].first, c.types[c.current].second); // equal by names, not the same object
    else if (c.current == -2)
        current = type("NV12", "nowhere");
    MediaTypeGroups groups;
    groups.set(list, current);
    EXPECT_EQ(groups.formatNames(), c.formats);
    EXPECT_EQ(groups.currentGroup(), c.group);
    EXPECT_EQ(groups.typeNames(), c.sizes);
    EXPECT_EQ(groups.chosenIndex(), c.chosen);
    if (c.group < 0)
        EXPECT_EQ(groups.selected(), nullptr);
    else
        EXPECT_EQ(groups.selected(), list[std::size_t(c.current >= 0 ? c.current : 0)]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Grouping,
    ::testing::Values(
        GroupingCase{"ABAC", {{"A", "S1"}, {"B", "S2"}, {"A", "S3"}, {"C", "S4"}}, 2, {"A", "B", "C"}, 0, {"S1", "S3"}, 1},
        GroupingCase{"later match wins", {{"A", "S1"}, {"A", "S1"}, {"B", "S2"}}, 1, {"A", "B"}, 0, {"S1", "S1"}, 1},
        GroupingCase{"no match", {{"A", "S1"}, {"B", "S2"}}, -2, {"A", "B"}, 0, {"S1"}, 0},
        GroupingCase{"no current", {{"B", "S2"}, {"A", "S1"}}, -1, {"B", "A"}, 0, {"S2"}, 0},
        GroupingCase{"match in a later group", {{"A", "S1"}, {"B", "S2"}, {"B", "S3"}}, 2, {"A", "B"}, 1, {"S2", "S3"}, 1},
        GroupingCase{"empty", {}, -1, {}, -1, {}, -1}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(Grouping, ChoiceInAGroupSurvivesSwitchingFormats)
{
    std::vector<MediaTypePtr> list{type("A", "S1"), type("B", "S2"), type("A", "S3"), type("B", "S4")};
    MediaTypeGroups groups;
    groups.set(list, nullptr);
    EXPECT_TRUE(groups.chooseType(1));
    EXPECT_EQ(groups.selected(), list[2]);
    groups.chooseGroup(1);
    EXPECT_EQ(groups.selected(), list[1]) << "the other format starts at its first size";
    groups.chooseGroup(0);
    EXPECT_EQ(groups.selected(), list[2]);
    groups.chooseGroup(-1);
    EXPECT_EQ(groups.selected(), nullptr);
    EXPECT_FALSE(groups.chooseType(0)) << "no group, nothing kept";
    groups.set({}, nullptr);
    EXPECT_EQ(groups.currentGroup(), -1);
}

TEST(InputRow, VideoRowCombosFollowTheGroupsAndReportOnlyWhenSelected)
{
    DeviceConfInputItemWidget row(nullptr);
    EXPECT_EQ(row.size(), QSize(313, 83));
    row.setVideoInput({5, "SDI 1", VideoSdi});
    EXPECT_EQ(row.inputId(), 5);
    EXPECT_EQ(row.inputName(), "SDI 1");
    std::vector<MediaTypePtr> list{type("A", "S1"), type("B", "S2"), type("A", "S3"), type("C", "S4")};
    row.setMediaTypes(list, type("A", "S3"));
    EXPECT_EQ(items(row.videoFormatCombo()), QStringList({"A", "B", "C"}));
    EXPECT_EQ(items(row.mediaTypeCombo()), QStringList({"S1", "S3"}));
    EXPECT_EQ(row.mediaTypeCombo()->currentIndex(), 1);

    QSignalSpy reports(&row, &DeviceConfInputItemWidget::checked);
    row.comboVideoFormatChanged(1);
    EXPECT_EQ(items(row.mediaTypeCombo()), QStringList({"S2"}));
    EXPECT_EQ(row.selectedMediaType(), list[1]);
    EXPECT_EQ(reports.count(), 0) << "a row that is not selected only changes itself";
    row.setSelected(true);
    row.comboVideoFormatChanged(0);
    row.comboMediaTypeChanged(0);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(row.selectedMediaType(), list[0]);
    row.comboVideoFormatChanged(-1);
    EXPECT_EQ(row.mediaTypeCombo()->count(), 0);
    EXPECT_EQ(row.selectedMediaType(), nullptr);
}

struct ChannelCase {
    int left, right;
    QString shownLeft, shownRight;
};

class Channels : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(Channels, StoredPairPreselects)
{
    DeviceConfInputItemWidget row(nullptr);
    row.setAudioInput({1, "Embedded", AudioEmbedded});
    row.setAudioChannels(16, GetParam().left, GetParam().right);
    EXPECT_EQ(row.leftCombo()->count(), 16);
    EXPECT_EQ(row.leftCombo()->currentText(), GetParam().shownLeft);
    EXPECT_EQ(row.rightCombo()->currentText(), GetParam().shownRight);
    int l = 0, r = 0;
    ASSERT_TRUE(row.audioChannels(l, r));
    EXPECT_EQ(l, GetParam().shownLeft.toInt());
    EXPECT_EQ(r, GetParam().shownRight.toInt());
}

INSTANTIATE_TEST_SUITE_P(Pairs, Channels,
                         ::testing::Values(ChannelCase{0, 0, "1", "2"}, ChannelCase{3, 17, "3", "2"},
                                           ChannelCase{16, 1, "16", "1"}, ChannelCase{-1, 16, "1", "16"}));

TEST(InputRow, AudioKindsDecideChannelsAndIcons)
{
    struct Case {
        int kind;
        bool channels;
        QPoint icon;
    };
    for (const Case& c : {Case{AudioEmbedded, true, {10, 18}}, Case{AudioSdi, true, {10, 18}},
                          Case{AudioHdmi, true, {10, 14}}, Case{AudioAesEbu, false, {10, 18}},
                          Case{AudioAnalog, false, {10, 10}}, Case{42, false, {10, 10}}}) {
        DeviceConfInputItemWidget row(nullptr);
        row.setAudioInput({1, "in", c.kind});
        row.setAudioChannels(16, 1, 2);
        int l = 0, r = 0;
        EXPECT_EQ(row.audioChannels(l, r), c.channels) << "kind " << c.kind;
        EXPECT_FALSE(row.mediaTypeCombo()->isVisibleTo(&row));
        const QWidget* icon = row.childAt(c.icon + QPoint(1, 1));
        ASSERT_NE(icon, nullptr) << "kind " << c.kind;
        EXPECT_EQ(icon->pos(), c.icon) << "kind " << c.kind;
    }
    EXPECT_EQ(DeviceConfInputItemWidget::videoInputIcon(VideoDvi).size(), QSize(34, 55));
    EXPECT_EQ(DeviceConfInputItemWidget::videoInputIcon(VideoSVideo).size(), QSize(24, 36));
    EXPECT_EQ(DeviceConfInputItemWidget::videoInputIcon(99).size(), QSize(24, 46));
}

TEST(InputRow, OnlyALeftPressOnAnUnselectedRowSelectsIt)
{
    DeviceConfInputItemWidget row(nullptr);
    row.setVideoInput({1, "SDI", VideoSdi});
    QSignalSpy reports(&row, &DeviceConfInputItemWidget::checked);
    QTest::mousePress(&row, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(reports.count(), 0);
    EXPECT_FALSE(row.isSelected());
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(reports.count(), 1);
    EXPECT_TRUE(row.isSelected());
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(reports.count(), 1) << "a press on the selected row does nothing";
}

TEST(CamProperties, CombosAndEndCodes)
{
    CamPropertiesWindow window;
    EXPECT_EQ(window.sizeHint(), QSize(317, 222));
    std::vector<MediaTypePtr> list{type("A", "S1"), type("B", "S2"), type("A", "S3"), type("C", "S4")};
    window.setMediaTypes(list, nullptr);
    EXPECT_EQ(items(window.colorSpaceCombo()), QStringList({"A", "B", "C"}));
    EXPECT_EQ(items(window.sizeCombo()), QStringList({"S1", "S3"}));
    window.comboMediaTypeChanged(1);
    window.comboVideoFormatChanged(2);
    EXPECT_EQ(window.selectedMediaType(), list[3]);
    window.comboVideoFormatChanged(0);
    EXPECT_EQ(window.sizeCombo()->currentText(), "S3") << "the size chosen before";
    EXPECT_EQ(window.selectedMediaType(), list[2]);

    for (auto [button, code] : {std::pair{window.saveButton(), int(DialogAccepted)},
                                std::pair{window.cancelButton(), int(DialogCancelled)},
                                std::pair{window.closeButton(), int(DialogClosed)}}) {
        QTimer::singleShot(0, button, [b = button] { b->click(); });
        EXPECT_EQ(window.exec(), code);
    }
    window.setMediaTypes({}, nullptr);
    EXPECT_EQ(window.colorSpaceCombo()->count(), 0);
    EXPECT_EQ(window.sizeCombo()->count(), 0);
    EXPECT_EQ(window.selectedMediaType(), nullptr);
}

// The line under the combos says what rate the chosen type gives while it is not the quality's,
// as the user picks one by hand.
TEST(CamProperties, RateNoteFollowsTheChosenType)
{
    CamPropertiesWindow window;
    const auto at = [](const char* name, int tps) { return std::make_shared<NamedType>("YUY2", name, 640, 480, 2, tps); };
    std::vector<MediaTypePtr> list{at("15", 15000), at("30", 30000), at("29.97", 29970)};
    window.setMediaTypes(list, list[1]);
    EXPECT_TRUE(window.rateNote()->isHidden()) << "no rate asked: nothing to say";
    window.setWantedFrameRate(30);
    EXPECT_TRUE(window.rateNote()->isHidden()) << "the chosen type is at the quality's rate";

    struct Pick {
        int index;
        bool shown;
        QString text;
    };
    for (const Pick& p : {Pick{0, true, "The camera gives 15 fps, the quality 30 fps"}, Pick{2, false, ""},
                          Pick{1, false, ""}}) {
        SCOPED_TRACE(p.index);
        window.comboMediaTypeChanged(p.index);
        EXPECT_EQ(!window.rateNote()->isHidden(), p.shown);
        if (p.shown) {
            EXPECT_EQ(window.rateNote()->text(), p.text);
        }
    }
    window.setWantedFrameRate(60);
    EXPECT_FALSE(window.rateNote()->isHidden());
    EXPECT_EQ(window.rateNote()->text(), "The camera gives 30 fps, the quality 60 fps");
    window.comboMediaTypeChanged(2);
    EXPECT_EQ(window.rateNote()->text(), "The camera gives 29.97 fps, the quality 60 fps");
    window.setMediaTypes({}, nullptr);
    EXPECT_TRUE(window.rateNote()->isHidden()) << "no type, no rate to tell";
}

} // namespace
