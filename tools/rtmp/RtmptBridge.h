#pragma once

// The RTMPT bridge (tools/rtmp/rtmpt_bridge.py) as a test peer in front of an RTMP server.
#include "tools/rtmp/Subprocess.h"

#include <string>

namespace rtmptest {

class RtmptBridge {
public:
    RtmptBridge(const std::string& sourceDir, const std::string& workDir, int targetPort)
    {
        const std::string portFile = workDir + "/bridge.port";
        m_pid = spawn({"python3", sourceDir + "/tools/rtmp/rtmpt_bridge.py", "--target-port",
                       std::to_string(targetPort), "--port-file", portFile},
                      "", workDir + "/bridge.log");
        for (int i = 0; i < 500 && m_pid > 0 && m_port == 0; ++i) {
            const std::string text = readFile(portFile);
            if (!text.empty())
                m_port = std::stoi(text);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~RtmptBridge() { stop(m_pid, SIGTERM); }
    RtmptBridge(const RtmptBridge&) = delete;
    RtmptBridge& operator=(const RtmptBridge&) = delete;

    bool ready() const { return m_port > 0; }
    int port() const { return m_port; }
    // The host text of the bridge as the RTMPT transport takes it.
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace rtmptest
