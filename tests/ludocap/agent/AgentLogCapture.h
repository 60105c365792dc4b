#pragma once
// What the agent writes to its debug output while one of these lives, kept for the test to read.
#include "ludocap/core/AgentLog.h"

#include <string>

class AgentLogCapture {
public:
    AgentLogCapture()
    {
        written().clear();
        ludocap::setDebugOutput(&collect);
    }
    ~AgentLogCapture() { ludocap::setDebugOutput(nullptr); }
    AgentLogCapture(const AgentLogCapture&) = delete;
    AgentLogCapture& operator=(const AgentLogCapture&) = delete;

    const std::string& text() const { return written(); }
    void clear() { written().clear(); }

private:
    static std::string& written()
    {
        static std::string text;
        return text;
    }
    static void collect(const char* text) { written() += text; }
};
