#include "capture/KnownDevices.h"

#include <gtest/gtest.h>

namespace {

TEST(KnownDevices, PathFragmentsCaseSensitive)
{
    EXPECT_EQ(findKnownDevice("\\\\?\\usb#vid_046d&pid_0821&mi_00#7&1a"), 2);
    EXPECT_EQ(findKnownDevice("\\\\?\\usb#VID_046D&PID_0821&mi_00"), 0);
    EXPECT_EQ(findKnownDevice(""), 0);
    EXPECT_EQ(findKnownDeviceW(L"Matrox MXO2 box"), 10);
    std::string name = "unchanged";
    findKnownDeviceName("x vid_045e&pid_075d y", name);
    EXPECT_EQ(name, "Microsoft LifeCam Cinema");
    findKnownDeviceName("nothing", name);
    EXPECT_EQ(name, "Microsoft LifeCam Cinema");
}

TEST(KnownDevices, EndpointIds)
{
    EXPECT_EQ(extractEndpointGuid(L"{0.0.1.00000000}.{4d36e96c-e325-11ce-bfc1-08002be10318}"),
              L"{4d36e96c-e325-11ce-bfc1-08002be10318}");
    EXPECT_EQ(extractEndpointGuid(L"{0.0.1.00000000}{4d36e96c-e325-11ce-bfc1-08002be10318}"), L"");
    EXPECT_EQ(extractEndpointGuid(L"{0.0.1.00000000}.{not-a-guid}"), L"");
    EXPECT_EQ(getAudioEndpointDevicePath(L"alsa:\\\\?\\usb#vid_046d&pid_0821#1"), L"\\\\?\\usb#vid_046d&pid_0821#1");
    EXPECT_EQ(getAudioEndpointDevicePath(L"alsa:\\\\?\\usb#pid_0821&vid_046d"), L"");
}

class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override { d.Start(1000, 25000, 1, 48000); }
    CaptureDiagnostics d;
};

TEST_F(Diagnostics, FirstVideoFarFromZeroComesOutAsZero)
{
    std::int64_t t = 40 * 25000;
    d.OnVideo(0.0, t, 1000);
    EXPECT_EQ(t, 0);
    std::int64_t next = 40 * 25000 + 1000;
    d.OnVideo(0.04, next, 1000);
    EXPECT_EQ(next, 1000);
}

TEST_F(Diagnostics, StepBackIsCorrectedAndTenSecondJumpIsNot)
{
    std::int64_t t = 0;
    d.OnVideo(0.0, t, 1000);
    t = 1000;
    d.OnVideo(0.04, t, 1000);
    t = 0; // one frame back
    d.OnVideo(0.08, t, 1000);
    EXPECT_EQ(t, 2000) << "the returned times stay continuous";
    std::int64_t jump = 1000 + 10 * 25000;
    d.OnVideo(0.12, jump, 1000);
    EXPECT_EQ(jump, 1000 + 10 * 25000 + 2000) << "only logged, the offset stays";
}

TEST_F(Diagnostics, CombinedFirstCallWithoutVideoTakesTheAudioTimeLine)
{
    std::int64_t video = 123456, audio = 48000;
    d.OnVideoAndAudio(1.0, video, 1000, audio, 1920);
    EXPECT_EQ(audio, 48000);
    EXPECT_EQ(video, 25000);
    EXPECT_EQ(d.videoOffset(), 123456 - video);
}

TEST(DiagnosticsJumpTest, Rule)
{
    EXPECT_TRUE(CaptureDiagnostics::isTimeJumpAnomalous(-1, 25000, 0.0));
    EXPECT_FALSE(CaptureDiagnostics::isTimeJumpAnomalous(31 * 25000, 25000, 0.0));
    EXPECT_FALSE(CaptureDiagnostics::isTimeJumpAnomalous(40 * 25000, 25000, 40.0));
    EXPECT_TRUE(CaptureDiagnostics::isTimeJumpAnomalous(40 * 25000, 25000, 1.0));
}

} // namespace
