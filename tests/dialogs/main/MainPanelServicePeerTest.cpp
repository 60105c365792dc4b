// The main panel against the local service: the recording notice reaches the service's per-channel
// host (the service stands in for it as the notice's proxy) with its items in order, the password
// only in its encoded form, and nothing for a channel name that is no host label.
#include "PanelTestSupport.h"

#include "tools/service/LocalService.h"

#include <QCoreApplication>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using servicetest::LocalService;

namespace {

std::vector<servicetest::ServiceRequest> notices(const LocalService& service)
{
    std::vector<servicetest::ServiceRequest> out;
    for (auto& r : service.requests())
        if (r.target.find("/recordingService") != std::string::npos)
            out.push_back(r);
    return out;
}

std::unique_ptr<paneltest::Panel> panelFor(const LocalService& service)
{
    const QString host = QString("127.0.0.1:%1").arg(service.port());
    auto p = std::make_unique<paneltest::Panel>([host, &service](MainDialogCommander::Seams& s) {
        s.sendNotice = nullptr; // the controller's own network manager
        s.webHost = host;
        s.noticeProxy = host;
        s.recordingHostSuffix = QString(".localhost:%1").arg(service.port());
    });
    p->global->setAutorecord(true);
    p->global->setUserName(LocalService::kDemoUser);
    p->global->setPassword(LocalService::kDemoPassword);
    return p;
}

TEST(MainPanelServicePeerTest, TheRecordingNoticeReachesTheServiceInOrder)
{
    LocalService service{STREVIX_SOURCE_DIR};
    ASSERT_TRUE(service.ready());
    auto p = panelFor(service);
    p->global->setRtmpQuorvanChannel("demo-pro");
    p->root.saveTitle = "My show: part 1?";
    p->controller->sendRecordingNotice();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices(service).empty(); }, 10000)) << "no notice arrived";
    const auto got = notices(service);
    ASSERT_EQ(got.size(), 1u);
    const QUrl target(QString::fromStdString(got[0].target));
    EXPECT_EQ(target.host(), "xdemo-prox.localhost");
    EXPECT_EQ(target.path(), "/recordingService");
    QStringList keys;
    for (const auto& item : QUrlQuery(target).queryItems())
        keys << item.first;
    EXPECT_EQ(keys, QStringList({"channel", "username", "password", "action", "title"}));
    const QUrlQuery query(target);
    EXPECT_EQ(query.queryItemValue("channel"), "demo-pro");
    EXPECT_EQ(query.queryItemValue("username"), LocalService::kDemoUser);
    EXPECT_EQ(query.queryItemValue("action"), "add");
    EXPECT_EQ(query.queryItemValue("title", QUrl::FullyDecoded), "My show_ part 1_");
    EXPECT_EQ(got[0].raw.find(LocalService::kDemoPassword), std::string::npos) << "the password went in clear";
    EXPECT_EQ(p->root.renamedTo, std::vector<QString>{"My show_ part 1_"});
}

TEST(MainPanelServicePeerTest, ADeleteCarriesNoTitleAndABadChannelSendsNothing)
{
    LocalService service{STREVIX_SOURCE_DIR};
    ASSERT_TRUE(service.ready());
    {
        auto p = panelFor(service);
        p->global->setRtmpQuorvanChannel("bad.channel");
        p->root.saveTitle = "x";
        p->controller->sendRecordingNotice();
    }
    auto p = panelFor(service);
    p->global->setRtmpQuorvanChannel("demo");
    p->root.saveChoice = SaveRecordingAnswer::Delete;
    p->controller->sendRecordingNotice();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices(service).empty(); }, 10000));
    QTest::qWait(200);
    const auto got = notices(service);
    ASSERT_EQ(got.size(), 1u) << "the bad channel's notice went out";
    const QUrlQuery query(QUrl(QString::fromStdString(got[0].target)));
    EXPECT_EQ(query.queryItemValue("action"), "remove");
    EXPECT_FALSE(query.hasQueryItem("title"));
    EXPECT_TRUE(p->root.renamedTo.empty());
}

} // namespace
