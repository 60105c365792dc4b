#pragma once

#include "core/LogArg.h"

class QString;

// printf-style log lines with typed arguments, written at level INFO. Each conversion
// (%d %i %c %u %x %X %s %f with width, precision and l) is checked against its argument;
// mismatches and malformed formats add an error line and formatting goes on.
void DebugLog(const char* format, LogArg* const* arguments, int count);

// One argument formatted for a conversion: kind is the LogArg type code the conversion asks
// for, base 10 or 16, width and precision -1 when not given.
QString formatLogArg(const LogArg& argument, int width, int precision, int base, int kind);

void logf1(const char* format, LogArg a1);
void logf2(const char* format, LogArg a1, LogArg a2);
void logf3(const char* format, LogArg a1, LogArg a2, LogArg a3);
void logf4(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4);
void logf5(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5);
void logf6(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5, LogArg a6);
void logf7(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5, LogArg a6,
           LogArg a7);
void logf8(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5, LogArg a6,
           LogArg a7, LogArg a8);
void logf9(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5, LogArg a6,
           LogArg a7, LogArg a8, LogArg a9);
void logf10(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5, LogArg a6,
            LogArg a7, LogArg a8, LogArg a9, LogArg a10);
void logf11(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5, LogArg a6,
            LogArg a7, LogArg a8, LogArg a9, LogArg a10, LogArg a11);
void logf12(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5, LogArg a6,
            LogArg a7, LogArg a8, LogArg a9, LogArg a10, LogArg a11, LogArg a12);
