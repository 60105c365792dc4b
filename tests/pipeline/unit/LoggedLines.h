#pragma once
// How many of the lines a LogCapture holds contain a text.
#include "tests/core/support/LogCapture.h"

#include <algorithm>
#include <string>

inline int linesContaining(const LogCapture& capture, const std::string& text)
{
    const auto lines = capture.lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}
