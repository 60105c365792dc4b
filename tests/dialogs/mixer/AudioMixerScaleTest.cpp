#include "dialogs/mixer/AudioMixerScale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kTop = std::pow(10.0, 18.0 / 20.0);

struct ScaleCase {
    int position;
    double factor;
    const char* label;
};

class Scale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(Scale, PositionGivesFactorAndReadOut)
{
    const ScaleCase& c = GetParam();
    const double v = mixer::sliderToVolume(c.position, kTop);
    EXPECT_NEAR(v, c.factor, 5e-5) << c.position;
    EXPECT_EQ(mixer::masterLabel(v).toStdString(), c.label) << c.position;
    // the inverse lands on the same position
    EXPECT_EQ(mixer::volumeToSlider(v, kTop), c.position);
}

INSTANTIATE_TEST_SUITE_P(Positions, Scale,
                         ::testing::Values(ScaleCase{0, 0.0, "-inf"}, ScaleCase{1, 1.0 / 512, "-54.2"},
                                           ScaleCase{256, 0.5, "-6.0"}, ScaleCase{511, 511.0 / 512, "-0.0"},
                                           ScaleCase{512, 1.0, "0.0"}, ScaleCase{513, 1.013561, "+0.1"},
                                           ScaleCase{540, 1.379711, "+2.8"}, ScaleCase{600, 2.193377, "+6.8"},
                                           ScaleCase{1023, 7.929721, "+18.0"}));

TEST(Scale, TopAndOutsideValuesAreClamped)
{
    // the top factor itself would be position 1024 on a 0..1023 slider
    EXPECT_EQ(mixer::volumeToSlider(kTop, kTop), 1023);
    EXPECT_EQ(mixer::volumeToSlider(100.0, kTop), 1023);
    EXPECT_EQ(mixer::volumeToSlider(-1.0, kTop), 0);
    EXPECT_EQ(mixer::volumeToSlider(std::nan(""), kTop), 0);
    EXPECT_DOUBLE_EQ(mixer::sliderToVolume(5000, kTop), mixer::sliderToVolume(1023, kTop));
    EXPECT_DOUBLE_EQ(mixer::sliderToVolume(-3, kTop), 0.0);
}

TEST(MasterLabel, DecibelTexts)
{
    EXPECT_EQ(mixer::masterLabel(0.0).toStdString(), "-inf");
    EXPECT_EQ(mixer::masterLabel(1.0).toStdString(), "0.0");
    EXPECT_EQ(mixer::masterLabel(2.0).toStdString(), "+6.0");
    EXPECT_EQ(mixer::masterLabel(0.5).toStdString(), "-6.0");
}

struct IdCase {
    std::vector<int> lines;
    std::vector<int> devices;
    int expected;
};

class SourceIds : public ::testing::TestWithParam<IdCase> {};

TEST_P(SourceIds, SmallestFreeOfLinesAndRunningDevices)
{
    EXPECT_EQ(mixer::nextSourceId(GetParam().lines, GetParam().devices), GetParam().expected);
}

std::vector<int> upTo(int n)
{
    std::vector<int> ids;
    for (int i = 0; i < n; ++i)
        ids.push_back(i);
    return ids;
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceIds,
                         ::testing::Values(IdCase{{}, {}, 0}, IdCase{{0, 2}, {}, 1}, IdCase{{0, 1}, {}, 2},
                                           // a running device without a line keeps its id
                                           IdCase{{0}, {1}, 2}, IdCase{{}, {0, 1, 2}, 3},
                                           // the mixing stage takes no id of 32 or more
                                           IdCase{upTo(31), {}, 31}, IdCase{upTo(32), {}, -1},
                                           IdCase{upTo(16), {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}, -1}));

} // namespace
