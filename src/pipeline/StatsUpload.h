#pragma once
// The statistics report of a finished broadcast: one fire-and-forget HTTP GET to the service's
// "/trace" endpoint with the ingest server's address, the reconnection count, the ping, the
// bandwidth and the memory in use. Runs on the GUI thread; failures go unnoticed on purpose.
#include <QUrl>

#include <memory>
#include <string>

class QNetworkAccessManager;
class SendStatsCmd;

// "http://" + host + "/trace?server_ip=a.b.c.d&reconnection_count=..&ping=..&bandwidth=..
// &ram_used=..", bandwidth x 1000 and the memory in MiB, both truncated; host may carry ":port".
QUrl statsUrl(const std::string& host, const SendStatsCmd& stats);

class StatsUploader {
public:
    StatsUploader();
    ~StatsUploader();
    // Logs "Sending stats:" with the URL and sends the GET; the reply is left to the manager.
    void upload(const std::string& host, const SendStatsCmd& stats);
    // The access manager, made by the first upload and kept for the next ones.
    QNetworkAccessManager* manager() const { return m_manager.get(); }

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};
