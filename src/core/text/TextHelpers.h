#pragma once

#include <cstdint>

class QString;

// Translates a constant text with the installed translator in the context "TranslateConst";
// the text itself when there is no translation.
QString translateConst(const char* text);
// A text for the user: translated in the studio's context "GlobalCommander" (the text itself
// when there is no translation), each "||" made a line break.
QString studioText(const char* text);
// Decimal text of n.
QString intToQString(int n);
// Number of processors that the system has online (at least 1).
int getProcessorCount();
// 100-nanosecond units to milliseconds.
constexpr double hundredNsToMs(std::int64_t value) { return double(value) * 0.0001; }
