// The statistics report of a finished broadcast: what the health monitor collects at the stop
// and the address it makes of it.
#include "pipeline/MeasureCommander.h"
#include "pipeline/StatsUpload.h"

#include "core/CommandPacket.h"
#include "core/settings/QuorvanSettings.h"
#include "os/SystemHelpers.h"
#include "tests/pipeline/PipelineSettings.h"
#include "tests/pipeline/measure/StatsExample.h"
#include "tests/pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Answers the four queries of the report as a broadcast's writers and reconnection stage
// would, and keeps the order they came in.
class QueryRoot : public CommandRootFake {
public:
    QueryRoot() : CommandRootFake("GlobalCommander", Routing::None)
    {
        answer<GetServerIpCmd>([](GetServerIpCmd& query) {
            const unsigned char bytes[4] = {10, 0, 0, 7};
            std::memcpy(&query.serverIp, bytes, 4);
        });
        answer<GetReconnectCountCmd>([](GetReconnectCountCmd& query) { query.count = 2; });
        answer<GetPingTimeCmd>([](GetPingTimeCmd& query) { query.pingMs = 35; });
    }
};


} // namespace

TEST(StatsUpload, CollectedAtTheStopFromTheQueries)
{
    PipelineSettings s;
    QueryRoot root;
    PipelineEnvironment env = pipelineEnvironment();
    env.root = &root;
    setPipelineEnvironment(env);
    PostedCommands posted;
    MeasureCommander::Sources sources;
    sources.now = [] { return 1000.0; };
    sources.memory = [](os::MemoryInfo& info) {
        info.processWorkingSetKb = 51200;
        info.processPrivateKb = 90000;
    };
    MeasureCommander measure(nullptr, "MeasureCommander", sources);
    measure.deliverCommandPacket(marker(CommandPacket::Start), 0);
    EXPECT_TRUE(posted.of<SendStatsCmd>().empty()) << "nothing is sent while the broadcast runs";
    root.ids.clear();
    measure.deliverCommandPacket(marker(CommandPacket::Stop), 0);

    std::vector<int> queries;
    for (int id : root.ids)
        if (id == GetServerIpCmd::kId || id == GetReconnectCountCmd::kId || id == GetPingTimeCmd::kId
            || id == GetAverageBandWidthCmd::kId)
            queries.push_back(id);
    EXPECT_EQ(queries, (std::vector<int>{GetServerIpCmd::kId, GetReconnectCountCmd::kId, GetPingTimeCmd::kId,
                                         GetAverageBandWidthCmd::kId}));
    const auto stats = posted.of<SendStatsCmd>();
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(statsUrl("host", *stats[0]).query().toStdString(),
              "server_ip=10.0.0.7&reconnection_count=2&ping=35&bandwidth=0&ram_used=50");
}

TEST(StatsUpload, UrlOfTheReport)
{
    SendStatsCmd stats = exampleStats();
    EXPECT_EQ(statsUrl("stats.example:8080", stats).toString().toStdString(),
              "http://stats.example:8080/trace?server_ip=10.0.0.7&reconnection_count=2&ping=35&bandwidth=0&ram_used=50");
    stats.bandwidth = 1.23456;
    stats.memoryKiB = 2047;
    const unsigned char high[4] = {192, 168, 255, 1};
    std::memcpy(stats.serverAddress, high, 4);
    EXPECT_EQ(statsUrl("h", stats).query().toStdString(),
              "server_ip=192.168.255.1&reconnection_count=2&ping=35&bandwidth=1234&ram_used=1");
}
