// A show of the real program to an RTMP ingest that nobody here wrote: node-media-server 4 (from
// npm), on a free loopback port of its own. The publish is taken, a viewer pulls H.264 and AAC
// back from it, and the bar never calls the link lost.
//
// The server is looked for in $STREVIX_NODE_MEDIA_SERVER (its package folder), else in
// <build>/peers/node-media-server/node_modules/node-media-server, where
//     npm install --prefix build/peers/node-media-server node-media-server@4
// puts it; the case is skipped, saying so, when neither holds it.
#include "tests/app/ShowProgramUnderTest.h"
#include "tests/broadcast/RecordingProbe.h"

#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <fstream>

using namespace programtest;

namespace {

QString nodeMediaServerFolder()
{
    if (const char* given = getenv("STREVIX_NODE_MEDIA_SERVER"); given && *given)
        return given;
    return QString(STREVIX_BINARY_DIR) + "/peers/node-media-server/node_modules/node-media-server";
}

class NodeMediaServerProgram : public ShowProgram {
protected:
    NodeMediaServerProgram() : ShowProgram("node-media-server-program") {}

    void SetUp() override
    {
        const QString app = nodeMediaServerFolder() + "/bin/app.js";
        if (!QFileInfo::exists(app))
            GTEST_SKIP() << "node-media-server is not installed at " << app.toStdString()
                         << " (npm install --prefix build/peers/node-media-server node-media-server@4)";
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        m_dir = rtmptest::makeTempDir("strevix-nms");
        m_port = rtmptest::freeLoopbackPort();
        // Every port it opens is a free one of the loopback, every file in its own folder.
        std::ofstream(m_dir + "/config.json") << R"({
  "bind": "127.0.0.1",
  "notify": {"url": ""},
  "store": {"path": ")" << m_dir << R"(/data", "maxHistory": 100},
  "auth": {"play": false, "publish": false, "secret": "",
           "jwt": {"secret": "strevix-test", "expiresIn": "1h", "refreshExpiresIn": "1h", "algorithm": "HS256", "users": []}},
  "rtmp": {"port": )" << m_port << R"(},
  "http": {"port": )" << rtmptest::freeLoopbackPort() << R"(},
  "webadmin": {"enable": false},
  "record": {"auto": false, "path": ")" << m_dir << R"(/record"}
})";
        m_pid = rtmptest::spawn({"node", app.toStdString(), "-c", m_dir + "/config.json", "--no-admin"},
                                m_dir + "/stdout.log", m_dir + "/stderr.log");
        ASSERT_GT(m_pid, 0);
        ASSERT_TRUE(rtmptest::waitForPort(m_port, 30000)) << serverLog();
        // The ingest's address: no window names it; a user writes it into strevix_global.xml.
        setGlobal({{"lan_publish_server", "rtmp://127.0.0.1:" + QString::number(m_port) + "/live"}});
    }
    void TearDown() override
    {
        ShowProgram::TearDown();
        if (m_pid > 0)
            rtmptest::stop(m_pid, SIGTERM);
        if (!m_dir.empty() && !getenv("STREVIX_KEEP_PEER_DIR"))
            rtmptest::removeTree(m_dir);
    }
    std::string serverLog() const
    {
        return rtmptest::readFile(m_dir + "/stdout.log") + rtmptest::readFile(m_dir + "/stderr.log");
    }

    std::string m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
};

TEST_F(NodeMediaServerProgram, ThePublishIsTakenPulledBackAndNeverCalledLost)
{
    goLive();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString() << serverLog();
    std::vector<broadcasttest::StreamInfo> streams;
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(m_port) + "/live/demo";
    ASSERT_TRUE(waitFor(
        [&] {
            streams = broadcasttest::probeStreams(url, probeFolder());
            return streams.size() >= 2;
        },
        60000))
        << "nothing pulled back from " << url << "\n" << serverLog();
    auto has = [&](const char* type, const char* codec) {
        return std::any_of(streams.begin(), streams.end(),
                           [&](const broadcasttest::StreamInfo& s) { return s.type == type && s.codec == codec; });
    };
    EXPECT_TRUE(has("video", "h264"));
    EXPECT_TRUE(has("audio", "aac"));
    // Twenty seconds on air, past the writer's acknowledgement checks: never called lost.
    QElapsedTimer onAirFor;
    onAirFor.start();
    waitFor([&] { return onAirFor.elapsed() >= 20000; }, 25000);
    EXPECT_FALSE(wholeLog().contains("the status shows \"LOST INTERNET CONNECTION\"")) << log().toStdString();
    EXPECT_FALSE(wholeLog().contains("link lost")) << log().toStdString();
    EXPECT_EQ(wholeLog().count("RTMPWriterCommander::Connect successful"), 1) << log().toStdString();
    std::printf("%s\n", wholeLog().contains("RtmpStream: the ingest acknowledges what it receives")
                            ? "the server acknowledges what it receives"
                            : "the server acknowledges nothing: judged by the send queue");
    keepScreenshot("node_media_server_on_air");
    expectCleanExitOnTerm();
}

} // namespace
