// The writer's RTMPT way, as the program takes it (the writer's own transports, the TCP ways
// off), against a server whose reply never ends: the process stays within its bound of the
// reply, with nothing buffered ahead of it. Not built with the sanitizers, whose quarantine
// keeps freed memory in the process.
#include "tools/rtmp/EndlessHttpReply.h"
#include "publish/rtmp/RTMPWriterCommander.h"

#include "tests/core/support/LogCapture.h"
#include "tests/publish/rtmp/WriterTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using rtmptest::EndlessHttpReply;
using rtmptest::residentBytes;

class RtmptMemory : public ::testing::TestWithParam<bool> {};

TEST_P(RtmptMemory, EndlessReplyKeepsTheProcessWithinItsBound)
{
    LogCapture capture;
    PostedCommands posted;
    TestSettings settings;
    settings.global().setTcpTimeOut(20000);
    settings.global().setRtmpIgnore1935(true);
    settings.global().setRtmpIgnore80(true);
    TestRoot root;
    CaptureSink sink;
    EndlessHttpReply server(GetParam());
    TestWriter writer(&root, "RTMPWriterCommander", &settings.root);
    writer.connect(&sink, 0, 0);
    writer.connect(&sink, 1, 1);
    writer.ingest = "rtmp://127.0.0.1/live";
    writer.fallback = server.port();
    const int64_t before = residentBytes();
    ASSERT_GT(before, 0);
    CommandPacket marker;
    marker.kind = CommandPacket::Start;
    writer.OnStartCommandPacket(&marker);
    EXPECT_FALSE(writer.isConnected());
    const int64_t after = residentBytes();
    writer.OnStopCommandPacket();
    const auto lines = capture.infoTexts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("passed " + std::to_string(RtmpProto::kMaxInputCapacity) + " bytes, link failed") !=
               std::string::npos;
    }));
    // The bound ended the reply: it had passed it, and it was cut long before its end.
    EXPECT_GE(server.sent(), RtmpProto::kMaxInputCapacity);
    EXPECT_LT(server.sent(), EndlessHttpReply::kReplyBytes);
    const int64_t growth = std::max(server.peakResident(), after) - before;
    EXPECT_LT(growth, 100ll << 20) << "the process grew by " << (growth >> 20) << " MiB";
}

INSTANTIATE_TEST_SUITE_P(Table, RtmptMemory, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Chunked" : "ToTheClose"); });

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
