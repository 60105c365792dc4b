// The real program's publishing tree against an RTMPT server whose reply never ends (to the
// close, or chunked): the TCP ways are off, so the show's only way is RTMPT, which goes to port 80
// whatever port the ingest's address names (as the progress text, "http 80", says). The server
// sits on port 80 of the loopback of the test program's own network (OwnNetwork.h), and nothing
// listens on the address's port. The reply is read no further than its bound: the link is dropped
// with the bound's line, the process stays within 150 MiB of its size at rest (logged in, the
// panel shown), and the show ends as one that reaches no server does.
#include "tests/app/ShowProgramUnderTest.h"
#include "tests/core/support/OwnNetwork.h"
#include "tools/rtmp/EndlessHttpReply.h"

#include "publish/rtmp/RTMPWriterCommander.h"
#include "publish/rtmp/RtmpProto.h"

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace programtest;

namespace {

// A show whose HTTP tunnel goes to port 80 of the loopback of a network of the test's own, never
// the machine's.
class OwnNetworkShowProgram : public ShowProgram {
protected:
    using ShowProgram::ShowProgram;
    void SetUp() override
    {
        if (!testsupport::ownNetworkRefusal().empty())
            GTEST_SKIP() << "port 80 of loopback must be the test's own, in a network of its own: "
                         << testsupport::ownNetworkRefusal();
        ShowProgram::SetUp();
    }
};

class RtmptBoundProgram : public OwnNetworkShowProgram, public ::testing::WithParamInterface<bool> {
protected:
    RtmptBoundProgram() : OwnNetworkShowProgram("rtmpt-bound-program") {}

    void SetUp() override
    {
        OwnNetworkShowProgram::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        server.emplace(GetParam(), static_cast<uint16_t>(RTMPWriterCommander::kFallbackPort));
        ASSERT_TRUE(server->listening()) << "port " << RTMPWriterCommander::kFallbackPort << " of the own loopback";
        // An ingest that answers nothing, its two fallback roads turned off: no window sets the
        // publishing point or the roads (they are the service's and the program's own).
        setGlobal({
            {"lan_publish_server", "rtmp://127.0.0.1:" + QString::number(rtmptest::freeLoopbackPort()) + "/live"},
            {"rtmp_ignore_1935", "true"},
            {"rtmp_ignore_80", "true"},
        });
    }

    int64_t programResident() const { return rtmptest::residentBytes(static_cast<pid_t>(program.processId())); }

    std::optional<rtmptest::EndlessHttpReply> server;
};

// The show's own start takes about 100 MiB of it here: its encoders and chain, and, on the test's
// display without direct rendering, the software rasterizer that the effects' OpenGL renderer
// loads at GO LIVE. A reply read past its bound grows the process by far more, at the speed of
// the loopback.
constexpr int64_t kGrowthBound = 150ll << 20;

TEST_P(RtmptBoundProgram, EndlessReplyIsCutAtItsBoundAndTheProcessStaysWithinItsRestSize)
{
    showPanel();
    if (HasFatalFailure())
        return;
    // At rest: the largest of a few samples once the panel has its channels.
    int64_t rest = 0;
    for (int i = 0; i < 4; ++i) {
        rest = std::max(rest, programResident());
        QThread::msleep(250);
    }
    ASSERT_GT(rest, 0);
    server->samplePid(static_cast<pid_t>(program.processId()));
    pressGoLive();
    if (HasFatalFailure())
        return;
    // To the port that the progress text names, not the address's own.
    const QString toFallback = "RTMPT to http://127.0.0.1:" + QString::number(RTMPWriterCommander::kFallbackPort);
    ASSERT_TRUE(waitFor([&] { return log().contains(toFallback); }, 60000))
        << "RTMPT did not go to port " << RTMPWriterCommander::kFallbackPort << "\n" << log().toStdString();

    const QString bound = "passed " + QString::number(RtmpProto::kMaxInputCapacity) + " bytes, link failed";
    int64_t peak = 0;
    ASSERT_TRUE(waitFor([&] {
        peak = std::max(peak, programResident());
        return log().contains(bound);
    }, 120000)) << "the reply was not cut at its bound\n" << log().toStdString();
    ASSERT_TRUE(waitFor([&] {
        peak = std::max(peak, programResident());
        return server->ended();
    }, 30000)) << "the program kept the endless reply open";
    EXPECT_GE(server->sent(), RtmpProto::kMaxInputCapacity);
    EXPECT_LT(server->sent(), rtmptest::EndlessHttpReply::kReplyBytes);
    ASSERT_TRUE(waitFor([&] { return log().contains("GlobalCommander: the user is told \"Error connecting to server"); },
                        60000))
        << "the show did not end as one that reaches no server\n" << log().toStdString();
    peak = std::max({peak, programResident(), server->peakResident()});
    const int64_t growth = peak - rest;
    std::printf("at rest %lld MiB, peak %lld MiB, the server sent %lld MiB\n", static_cast<long long>(rest >> 20),
                static_cast<long long>(peak >> 20), static_cast<long long>(server->sent() >> 20));
    EXPECT_LT(growth, kGrowthBound) << "the program grew by " << (growth >> 20) << " MiB over its rest size";
    expectCleanExitOnTerm();
}

INSTANTIATE_TEST_SUITE_P(Table, RtmptBoundProgram, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Chunked" : "ToTheClose"); });

// GO LIVE to an ingest address whose port nobody listens on, with every way on (the shipped
// settings): each way fails, the HTTP tunnel last, and the box says that the server could not be
// reached without blaming the tunnel, which was only the last resort (port 80 of the loopback is
// the test's own, and empty).
class UnreachableIngestProgram : public OwnNetworkShowProgram {
protected:
    UnreachableIngestProgram() : OwnNetworkShowProgram("unreachable-ingest-program") {}
    void SetUp() override
    {
        OwnNetworkShowProgram::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // (The ingest's address: no window names it; a user writes it into strevix_global.xml.)
        setGlobal({{"lan_publish_server", "rtmp://127.0.0.1:" + QString::number(rtmptest::freeLoopbackPort()) + "/live"}});
    }
};

TEST_F(UnreachableIngestProgram, TheBoxDoesNotBlameTheHttpTunnel)
{
    goLive();
    if (HasFatalFailure())
        return;
    const QString told = "GlobalCommander: the user is told \"Error connecting to server";
    ASSERT_TRUE(waitFor([&] { return log().contains(told); }, 120000)) << log().toStdString();
    const QString text = log();
    EXPECT_TRUE(text.contains("RTMPWriterCommander: RTMP Connecting through HTTP port 80 Fail")) << "the tunnel was not tried";
    const QString line = text.mid(text.indexOf(told)).section('\n', 0, 0);
    EXPECT_FALSE(line.contains("RTMPT") || line.contains("HTTP tunnel")) << line.toStdString();
    WindowBox box;
    ASSERT_TRUE(waitForMessageBox(box, 30000)) << log().right(4000).toStdString();
    QThread::msleep(500);
    keepScreenshot("unreachable_ingest_box");
    expectCleanExitOnTerm();
}

} // namespace
