#pragma once

// Points the process log at a fresh file for the life of the object and reads the lines back,
// so tests can check what was logged. Lines are returned as "LEVEL|text" (time stamp removed).
#include "core/Log.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

class LogCapture {
public:
    LogCapture()
    {
        char name[] = "/tmp/strevix-logcapture-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        m_path = name;
        openLogFile(m_path.c_str());
    }

    ~LogCapture()
    {
        closeLogFile();
        std::remove(m_path.c_str());
    }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::string& path() const { return m_path; }

    // Every line so far as "LEVEL|text".
    std::vector<std::string> lines() const
    {
        flushLog();
        std::vector<std::string> result;
        std::ifstream in(m_path);
        std::string line;
        // "LEVEL - MM.dd.yyyy hh:mm:ss.zzz  text"
        constexpr std::size_t stampLength = 25;
        while (std::getline(in, line)) {
            const std::size_t dash = line.find(" - ");
            if (dash == std::string::npos || line.size() < dash + 3 + stampLength) {
                result.push_back(line);
                continue;
            }
            result.push_back(line.substr(0, dash) + "|" + line.substr(dash + 3 + stampLength));
        }
        return result;
    }

    // The text of the INFO lines only.
    std::vector<std::string> infoTexts() const
    {
        std::vector<std::string> result;
        for (const std::string& line : lines()) {
            if (line.rfind("INFO|", 0) == 0)
                result.push_back(line.substr(5));
        }
        return result;
    }

    // Forgets what was logged so far.
    void clear()
    {
        closeLogFile();
        std::FILE* f = std::fopen(m_path.c_str(), "w");
        if (f)
            std::fclose(f);
        openLogFile(m_path.c_str());
    }

private:
    std::string m_path;
};
