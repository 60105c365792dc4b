#pragma once
// nginx serving one folder over plain HTTP on a free loopback port, as the web server that
// viewers of an exported recording read from; stopped with the object.
#include "tools/rtmp/NginxPeer.h"
#include "tools/rtmp/Subprocess.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace uploadtest {

class HttpFolderPeer {
public:
    explicit HttpFolderPeer(const std::string& root)
    {
        m_dir = rtmptest::makeTempDir("strevix-http");
        m_port = rtmptest::freeLoopbackPort();
        std::string conf = rtmptest::readFile(std::string(STREVIX_SOURCE_DIR) + "/tools/upload/nginx-http.conf.in");
        replaceAll(conf, "@DIR@", m_dir);
        replaceAll(conf, "@ROOT@", root);
        replaceAll(conf, "@PORT@", std::to_string(m_port));
        std::ofstream(m_dir + "/nginx.conf") << conf;
        m_pid = rtmptest::spawn({"nginx", "-p", m_dir, "-e", m_dir + "/error.log", "-c", m_dir + "/nginx.conf"},
                                m_dir + "/stdout.log", m_dir + "/stderr.log");
        m_ready = m_pid > 0 && rtmptest::waitForPort(m_port);
    }
    ~HttpFolderPeer()
    {
        if (m_pid > 0)
            rtmptest::stop(m_pid, SIGQUIT);
        if (!getenv("STREVIX_KEEP_PEER_DIR"))
            rtmptest::removeTree(m_dir);
    }
    HttpFolderPeer(const HttpFolderPeer&) = delete;
    HttpFolderPeer& operator=(const HttpFolderPeer&) = delete;

    bool ready() const { return m_ready; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + "/" + path; }
    std::string errorLog() const { return rtmptest::readFile(m_dir + "/error.log"); }

private:
    static void replaceAll(std::string& text, const std::string& from, const std::string& to)
    {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }

    std::string m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
    bool m_ready = false;
};

} // namespace uploadtest
