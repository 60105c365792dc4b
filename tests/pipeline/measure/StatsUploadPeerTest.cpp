// The statistics report of a finished broadcast as the local service receives it.
#include "pipeline/MeasureCommander.h"
#include "pipeline/StatsUpload.h"

#include "core/Commands.h"
#include "core/settings/QuorvanSettings.h"
#include "tests/core/support/LogCapture.h"
#include "tests/pipeline/PipelineSettings.h"
#include "tests/pipeline/measure/StatsExample.h"
#include "tools/service/LocalService.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstring>

TEST(StatsUploadPeer, TheServiceReceivesTheQuery)
{
    static int argc = 1;
    static char name[] = "stats-upload";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    servicetest::LocalService service(STREVIX_SOURCE_DIR);
    ASSERT_TRUE(service.ready());
    PipelineSettings s;
    s.root.getGlobalSettings()->setStatsHost("127.0.0.1:" + std::to_string(service.port()));
    LogCapture capture;
    MeasureCommander measure(nullptr, "MeasureCommander");
    SendStatsCmd stats = exampleStats();
    auto waitForUploads = [&service](size_t n) {
        QElapsedTimer clock;
        clock.start();
        while (service.requestsTo("/trace").size() < n && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    measure.execCommand(&stats);
    waitForUploads(1);
    QNetworkAccessManager* first = measure.statsUploader()->manager();
    measure.execCommand(&stats);
    waitForUploads(2);
    const auto uploads = service.requestsTo("/trace");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].method, "GET");
    EXPECT_EQ(uploads[0].target, "/trace?server_ip=10.0.0.7&reconnection_count=2&ping=35&bandwidth=0&ram_used=50");
    EXPECT_EQ(measure.statsUploader()->manager(), first) << "the second upload reuses the access manager";
    bool logged = false;
    for (const std::string& line : capture.lines()) // the URL stands on the line after "Sending stats:"
        logged = logged || line.find("http://127.0.0.1:" + std::to_string(service.port()) + "/trace?server_ip=10.0.0.7") != std::string::npos;
    EXPECT_TRUE(logged);
}
