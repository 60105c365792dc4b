#pragma once
// Runs a shell command line of a test (the test's own fixed text, never outside input) and
// returns its standard output without the final line end.
#include <cstdio>
#include <string>

inline std::string shellOutput(const std::string& command)
{
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}
