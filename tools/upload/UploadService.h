#pragma once
// The local upload service (tools/upload/upload_server.py) as a test peer: started on a free
// loopback port in a fresh folder, stopped with the object. Every POST it parsed is kept as
// post<n>.json (fields, file name and type) and post<n>.bin (the file's bytes).
#include "tools/rtmp/Subprocess.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace uploadtest {

class UploadService {
public:
    explicit UploadService(const std::string& mode) : m_folder(rtmptest::makeTempDir("uploads"))
    {
        namespace fs = std::filesystem;
        m_pid = rtmptest::spawn({"python3", std::string(STREVIX_SOURCE_DIR) + "/tools/upload/upload_server.py", m_folder, mode});
        // Python may start slowly on a loaded machine: up to 30 s.
        for (int i = 0; i < 1200 && !fs::exists(m_folder + "/port"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        m_port = std::atoi(rtmptest::readFile(m_folder + "/port").c_str());
    }
    ~UploadService()
    {
        if (m_pid > 0)
            rtmptest::stop(m_pid, SIGKILL);
        rtmptest::removeTree(m_folder);
    }
    UploadService(const UploadService&) = delete;
    UploadService& operator=(const UploadService&) = delete;

    bool ready() const { return m_port > 0; }
    std::string server() const { return "127.0.0.1:" + std::to_string(m_port); }
    int posts() const
    {
        int n = 0;
        while (std::filesystem::exists(m_folder + "/post" + std::to_string(n + 1) + ".json"))
            ++n;
        return n;
    }
    QJsonObject post(int n) const
    {
        return QJsonDocument::fromJson(
                   QByteArray::fromStdString(rtmptest::readFile(m_folder + "/post" + std::to_string(n) + ".json")))
            .object();
    }
    std::string file(int n) const { return rtmptest::readFile(m_folder + "/post" + std::to_string(n) + ".bin"); }

private:
    std::string m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace uploadtest
