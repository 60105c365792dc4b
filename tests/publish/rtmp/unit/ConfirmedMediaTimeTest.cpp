#include "publish/rtmp/ConfirmedMediaTime.h"

#include <gtest/gtest.h>

namespace {

// Messages of 1000 bytes, 40 ms of media apart, from byte 3000 on (the handshake before them).
TEST(ConfirmedMediaTime, FollowsTheLastMessageReceivedWhole)
{
    ConfirmedMediaTime c;
    EXPECT_EQ(c.mediaTime(), -1.0) << "nothing sent";
    for (int i = 0; i < 5; ++i)
        c.sent(4000 + i * 1000, 10000.0 + i * 40.0);
    EXPECT_EQ(c.mediaTime(), 10000.0) << "before any confirmation: the ingest has all before the first";
    c.confirm(3999); // the first is not whole yet
    EXPECT_EQ(c.mediaTime(), 10000.0);
    c.confirm(6500); // the first three whole, the fourth half
    EXPECT_EQ(c.mediaTime(), 10080.0);
    c.confirm(6000); // a smaller count (an older reading) takes nothing back
    EXPECT_EQ(c.mediaTime(), 10080.0);
    c.confirm(8000);
    EXPECT_EQ(c.mediaTime(), 10160.0);
    // Two messages ending at the same byte (the second one empty) are confirmed together.
    c.sent(9000, 10200.0);
    c.sent(9000, 10240.0);
    c.confirm(8999);
    EXPECT_EQ(c.mediaTime(), 10160.0);
    c.confirm(9000);
    EXPECT_EQ(c.mediaTime(), 10240.0);
}

TEST(ConfirmedMediaTime, ANewConnectionStartsOver)
{
    ConfirmedMediaTime c;
    c.sent(1000, 500.0);
    c.confirm(1000);
    c.reset();
    EXPECT_EQ(c.mediaTime(), -1.0);
    c.confirm(5000); // nothing waits: nothing changes
    EXPECT_EQ(c.mediaTime(), -1.0);
    c.sent(2000, 900.0);
    EXPECT_EQ(c.mediaTime(), 900.0);
}
} // namespace
