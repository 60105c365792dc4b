#include "pipeline/StatsUpload.h"

#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

QUrl statsUrl(const std::string& host, const SendStatsCmd& stats)
{
    QUrl url("http://" + QString::fromStdString(host) + "/trace");
    QUrlQuery query;
    const unsigned char* a = stats.serverAddress;
    query.addQueryItem("server_ip", QString("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]));
    query.addQueryItem("reconnection_count", QString::number(stats.reconnectCount));
    query.addQueryItem("ping", QString::number(stats.pingMs));
    query.addQueryItem("bandwidth", QString::number(static_cast<long long>(stats.bandwidth * 1000.0)));
    query.addQueryItem("ram_used", QString::number(stats.memoryKiB / 1024));
    url.setQuery(query);
    return url;
}

StatsUploader::StatsUploader() = default;
StatsUploader::~StatsUploader() = default;

void StatsUploader::upload(const std::string& host, const SendStatsCmd& stats)
{
    const QUrl url = statsUrl(host, stats);
    logf1("Sending stats:\n%s", url.toString(QUrl::FullyEncoded));
    // The request is carried by the application's event loop; without one it would never be
    // sent and its reply never freed.
    if (!QCoreApplication::instance()) {
        ::log("StatsUploader: no application event loop, the statistics are not sent");
        return;
    }
    if (!m_manager)
        m_manager = std::make_unique<QNetworkAccessManager>();
    QNetworkReply* reply = m_manager->get(QNetworkRequest(url));
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}
