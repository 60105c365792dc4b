#pragma once

#include <string>

class QString;

// The process log. Every line goes, once openLogFile has succeeded, to the log file as "LEVEL - MM.dd.yyyy hh:mm:ss.zzz  text". The file is rotated
// to <path>_old.log when it grows past 5 MiB. With STREVIX_LOG_TO_TERMINAL=1 in the
// environment each line (time stamp + text) is echoed to stderr too; WARNING and ASSERT lines always are. An ASSERT line also asks the assertion answerer
// (core/Assert.h) whether to go on.
//
// The texts of the log lines are part of the program's output, as much as its windows: support
// reads them, and tests match them word for word. A line keeps its wording, spelling (odd ones
// included) and spacing; mending a text is a change of output, made on purpose with its tests.
enum LogLevel : int {
    LogInfo = 0,
    LogWarning = 1,
    LogAssert = 2,
    LogFatal = 3, // written as ASSERT
};

// Opens (or reopens) the log file in append mode and installs the Qt message handler, whether
// or not the file could be opened. Returns whether the file is open.
bool openLogFile(const char* path);
// Closes the log file; later lines reach stderr only.
void closeLogFile();
// Flushes the log file, for use right before steps that may crash the process.
void flushLog();

// The single sink of every line; callable from any thread. Levels outside 0..3 write nothing.
void writeLog(int level, const QString& text);

// Lines at level INFO.
void log(const char* text);
void log(const QString& text);
void log(const std::string& text);
void log(const std::wstring& text);

// Installs qtMessageHandler as Qt's message handler.
void installQtMessageHandler();

// From now on a Qt warning of exactly this text (its line ends at the end aside) is written at
// INFO: for a warning that reports no fault, only a choice the program made on purpose (the
// caller names the choice). Every other warning keeps its level.
void expectQtWarning(const QString& text);

// Called (on the thread that found it) when Qt reports that the connection to the X display
// broke, right before Qt would end the process itself. The program's handler ends it in order
// and does not return; with none set Qt goes on as it would.
using DisplayLostHandler = void (*)();
void setDisplayLostHandler(DisplayLostHandler handler);

// Trace hooks of the time-critical packet handlers; they do nothing.
inline void debugTraceBegin(const char*, int) {}
inline void debugTraceEnd(const char*, int) {}
