// The sound server goes away under a show of the real program: no sound device gives samples any
// more. The bar must leave PERFECT STREAMING within 5 s, and the log say which fact failed.
#include "tests/app/ShowProgramUnderTest.h"

using namespace programtest;

namespace {

class SoundServerGoneProgram : public ShowProgram {
protected:
    SoundServerGoneProgram() : ShowProgram("sound-server-gone-program") {}
};

const QString kNoSamples = "MeasureCommander: the status is 2: a sound device gives no samples";

TEST_F(SoundServerGoneProgram, TheBarLeavesPerfectWithinFiveSeconds)
{
    goLiveWithLivePicture();
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(log().contains(kNoSamples)) << log().toStdString();
    const qsizetype from = log().size();
    sound.reset(); // the sound server stops
    // The lost sound outranks every fault of the machine's own, a loaded test machine's too.
    ASSERT_TRUE(heldWithinFiveSeconds("the bar told the lost sound", [&] { return log().indexOf(kNoSamples, from) >= 0; }))
        << "the bar never told the lost sound\n" << log().toStdString();
    // The bar gives the advice of its processor texts, not the load's own text.
    const qsizetype told = log().indexOf(kNoSamples, from);
    EXPECT_TRUE(waitFor(
        [&] {
            return log().indexOf("the status shows \"TRY CLOSING OTHER APP\"", told) >= 0 ||
                   log().indexOf("the status shows \"OR STOP AND LOWER CPU QUALITY\"", told) >= 0;
        },
        10000))
        << log().toStdString();
    expectCleanExitOnTerm();
}

} // namespace
