// A show of the real program to an ingest given by an IPv6 address: nginx listens on [::1] only,
// and the person enters rtmp://[::1]:PORT/live. The show goes on air at that address itself (no
// look-up failure, no fall-back to port 80 or to RTMPT), and a viewer pulls H.264 pictures and
// AAC sound back from rtmp://[::1]:PORT.
#include "tests/app/ShowProgramUnderTest.h"
#include "tests/broadcast/RecordingProbe.h"

#include <algorithm>

using namespace programtest;

namespace {

class Ipv6IngestProgram : public ShowProgram {
protected:
    Ipv6IngestProgram() : ShowProgram("ipv6-ingest-program") {}

    void SetUp() override
    {
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(nginx6.ready()) << nginx6.errorLog();
        // The ingest's address: no window names a server of one's own; a user writes it into
        // strevix_global.xml while the studio is not running (the README says how).
        setGlobal({{"lan_publish_server", QString::fromStdString(nginx6.url("live"))}});
    }

    rtmptest::NginxPeer nginx6{STREVIX_SOURCE_DIR, rtmptest::NginxPeer::Listen::Ipv6LoopbackOnly};
};

TEST_F(Ipv6IngestProgram, TheShowAirsAtTheBracketedAddressAndIsPulledBack)
{
    goLive();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
    const std::string text = wholeLog().toStdString();
    EXPECT_NE(text.find("RtmpProtoTcp: connected to ::1 port " + std::to_string(nginx6.port())), std::string::npos)
        << text;
    EXPECT_EQ(text.find("cannot resolve host"), std::string::npos) << text;
    EXPECT_EQ(text.find("Connecting through port 80..."), std::string::npos) << text;
    EXPECT_EQ(text.find("Connecting through HTTP port 80..."), std::string::npos) << text;

    std::vector<broadcasttest::StreamInfo> streams;
    const std::string url = nginx6.url("live") + "/demo";
    ASSERT_TRUE(waitFor(
        [&] {
            streams = broadcasttest::probeStreams(url, probeFolder());
            return streams.size() >= 2;
        },
        60000))
        << "nothing pulled back from " << url << "\n" << nginx6.errorLog();
    auto has = [&](const char* type, const char* codec) {
        return std::any_of(streams.begin(), streams.end(),
                           [&](const broadcasttest::StreamInfo& s) { return s.type == type && s.codec == codec; });
    };
    EXPECT_TRUE(has("video", "h264"));
    EXPECT_TRUE(has("audio", "aac"));
    EXPECT_FALSE(wholeLog().contains("LOST INTERNET CONNECTION")) << log().toStdString();
    keepScreenshot("ipv6_ingest_on_air");
    expectCleanExitOnTerm();
}

} // namespace
