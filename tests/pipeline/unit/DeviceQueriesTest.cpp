#include "pipeline/DeviceQueries.h"

#include "core/Commands.h"
#include "tests/pipeline/PipelineSettings.h"

#include <gtest/gtest.h>

namespace {

// A root whose camera source answers the frame-rate query with the given timing.
class AnsweringRoot : public CommandRootFake {
public:
    AnsweringRoot(int divisor, int dividend) : CommandRootFake("Root", Routing::None)
    {
        answer<GetSettingDeviceFpsCmd>([divisor, dividend](GetSettingDeviceFpsCmd& query) {
            query.divisor = divisor;
            query.dividend = dividend;
        });
    }
};

struct TimingCase {
    double fps;
    int duration;
};
class FrameTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(FrameTiming, FromTheLevelRate)
{
    PipelineSettings s;
    auto general = s.root.getGeneralSettings(1);
    general->setFramesPerSecond(GetParam().fps);
    int duration = 0, scale = 0;
    getFrameTiming(duration, scale, *general, s.global());
    EXPECT_EQ(scale, 90000);
    EXPECT_EQ(duration, GetParam().duration);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameTiming,
                         ::testing::Values(TimingCase{1.5, 45000}, TimingCase{25.0, 3600}, TimingCase{29.97, 3003}));

TEST(DeviceQueries, DeviceRateComesFromTheCameraQuery)
{
    PipelineSettings s;
    AnsweringRoot camera(1000, 25000);
    PipelineEnvironment env = pipelineEnvironment();
    env.root = &camera;
    setPipelineEnvironment(env);
    s.global().setDeviceRate(true);
    EXPECT_DOUBLE_EQ(getBroadcastFrameTiming(*s.root.getGeneralSettings(1), s.global()), 25.0);
    EXPECT_DOUBLE_EQ(querySettingDeviceFps(), 25.0);
    AnsweringRoot broken(0, 30000);
    env.root = &broken;
    setPipelineEnvironment(env);
    EXPECT_DOUBLE_EQ(querySettingDeviceFps(), 30.0);
}

TEST(DeviceQueries, AudioRateOfALevelGroupIsAppliedAndRestored)
{
    PipelineSettings s;
    s.streams(5, {"Mobile Quality", "High Quality"});
    s.root.setCurrentLevel(5);
    s.root.getGeneralSettings(0)->setAudioSamplesPerSeconds(44100);
    s.root.getGeneralSettings(3)->setAudioSamplesPerSeconds(22050);
    s.root.getGeneralSettings(5)->setAudioSamplesPerSeconds(0);
    applyAudioRateToLevelGroup(s.root);
    EXPECT_EQ(s.root.getGeneralSettings(0)->getAudioSamplesPerSeconds(), 44100);
    EXPECT_EQ(s.root.getGeneralSettings(3)->getAudioSamplesPerSeconds(), 22050);
    EXPECT_EQ(s.root.getGeneralSettings(5)->getAudioSamplesPerSeconds(), 22050);
    restoreAudioRateOfLevelGroup(s.root);
    EXPECT_EQ(s.root.getGeneralSettings(5)->getAudioSamplesPerSeconds(), 0);

    s.root.getGeneralSettings(5)->setAudioSamplesPerSeconds(48000);
    applyAudioRateToLevelGroup(s.root);
    EXPECT_EQ(s.root.getGeneralSettings(0)->getAudioSamplesPerSeconds(), 48000);
    EXPECT_EQ(s.root.getGeneralSettings(3)->getAudioSamplesPerSeconds(), 48000);
    restoreAudioRateOfLevelGroup(s.root);
    EXPECT_EQ(s.root.getGeneralSettings(0)->getAudioSamplesPerSeconds(), 44100);
    EXPECT_EQ(s.root.getGeneralSettings(3)->getAudioSamplesPerSeconds(), 22050);
    EXPECT_EQ(s.root.getGeneralSettings(5)->getAudioSamplesPerSeconds(), 48000);
}

TEST(DeviceQueries, SingleLevelAudioRateIsLeftAlone)
{
    PipelineSettings s;
    s.root.setCurrentLevel(1);
    s.root.getGeneralSettings(1)->setAudioSamplesPerSeconds(44100);
    applyAudioRateToLevelGroup(s.root);
    EXPECT_EQ(s.root.getGeneralSettings(1)->getAudioSamplesPerSecondsDefault(), 0);
}

} // namespace
