#include "capture/KnownDevices.h"
#include "core/tables/StaticTables.h"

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

// Each rule, for every level it answers and for neighbours it must not answer; on a refusal
// nothing is written.
struct RuleCase {
    const char* rule;
    PreferredFormatRule fn;
    int level;
    bool ok;
    int width, height;
    double fps;
    const char* format;
};
class PreferredFormatRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PreferredFormatRules, GiveTheLevelsFormatOrWriteNothing)
{
    const RuleCase& c = GetParam();
    int w = -1, h = -1;
    double fps = -1.0;
    std::string format = "untouched";
    EXPECT_EQ(c.fn(c.level, &w, &h, &fps, &format), c.ok) << c.rule << " level " << c.level;
    if (c.ok) {
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_DOUBLE_EQ(fps, c.fps);
        EXPECT_EQ(format, c.format);
    } else {
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
        EXPECT_DOUBLE_EQ(fps, -1.0);
        EXPECT_EQ(format, "untouched");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, PreferredFormatRules,
    ::testing::Values(RuleCase{"MjpgWideOrHd", preferMjpgWideOrHd, 0, true, 640, 360, 30.0, "MJPG"},
                      RuleCase{"MjpgWideOrHd", preferMjpgWideOrHd, 1, true, 640, 360, 30.0, "MJPG"},
                      RuleCase{"MjpgWideOrHd", preferMjpgWideOrHd, 2, true, 1280, 720, 30.0, "MJPG"},
                      RuleCase{"MjpgWideOrHd", preferMjpgWideOrHd, 9, true, 1280, 720, 30.0, "MJPG"},
                      RuleCase{"MjpgWideOrHd", preferMjpgWideOrHd, 5, false, 0, 0, 0, ""},
                      RuleCase{"MjpgWideOrHd", preferMjpgWideOrHd, -1, false, 0, 0, 0, ""},
                      RuleCase{"Rgb24WideOrHd", preferRgb24WideOrHd, 1, true, 640, 360, 30.0, "RGB24"},
                      RuleCase{"Rgb24WideOrHd", preferRgb24WideOrHd, 4, true, 1280, 720, 30.0, "RGB24"},
                      RuleCase{"Rgb24WideOrHd", preferRgb24WideOrHd, 10, false, 0, 0, 0, ""},
                      RuleCase{"MjpgHdOnly", preferMjpgHdOnly, 0, false, 0, 0, 0, ""},
                      RuleCase{"MjpgHdOnly", preferMjpgHdOnly, 1, false, 0, 0, 0, ""},
                      RuleCase{"MjpgHdOnly", preferMjpgHdOnly, 3, true, 1280, 720, 0.0, "MJPG"},
                      RuleCase{"MjpgHdOnly", preferMjpgHdOnly, 9, true, 1280, 720, 0.0, "MJPG"},
                      RuleCase{"MjpgHdOnly", preferMjpgHdOnly, 8, false, 0, 0, 0, ""},
                      RuleCase{"MjpgVgaOrHd", preferMjpgVgaOrHd, 0, true, 640, 480, 30.0, "MJPG"},
                      RuleCase{"MjpgVgaOrHd", preferMjpgVgaOrHd, 2, true, 1280, 720, 30.0, "MJPG"},
                      RuleCase{"MjpgVgaOrHd", preferMjpgVgaOrHd, 6, false, 0, 0, 0, ""}));

// The known-device rows lead to their rule: a LifeCam has no format at the small levels, a
// Kodak gives 4:3, an unknown camera nothing.
TEST(KnownDevices, RowsApplyTheirRule)
{
    int w = 0, h = 0;
    double fps = 0;
    std::string format;
    EXPECT_TRUE(knownDevicePreferredFormat("usb#vid_0ac8&pid_3420#1", 0, &w, &h, &fps, &format));
    EXPECT_EQ(w * 1000 + h, 640480);
    EXPECT_TRUE(knownDevicePreferredFormat("usb#vid_041e&pid_4080", 2, &w, &h, &fps, &format));
    EXPECT_EQ(format, "RGB24");
    EXPECT_FALSE(knownDevicePreferredFormat("usb#vid_045e&pid_075d", 0, &w, &h, &fps, &format));
    EXPECT_TRUE(knownDevicePreferredFormat("usb#vid_045e&pid_075d", 2, &w, &h, &fps, &format));
    EXPECT_DOUBLE_EQ(fps, 0.0);
    EXPECT_FALSE(knownDevicePreferredFormat("usb#vid_1234&pid_5678", 2, &w, &h, &fps, &format));
    EXPECT_EQ(preferredFormatRule(tables::CaptureRule::None), nullptr);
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
