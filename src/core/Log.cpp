#include "core/Log.h"

#include "core/Assert.h"
#include "core/LogFile.h"
#include "os/OsLog.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

LogFile& processLog()
{
    // Never destroyed: threads still running at exit may log until the very end.
    static LogFile* const file = new LogFile;
    return *file;
}

std::string timeStamp()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local {};
    localtime_r(&now.tv_sec, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d.%03d  ", local.tm_mon + 1,
                  local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(now.tv_nsec / 1000000));
    return text;
}

void osLogSink(const char* text)
{
    log(text);
}

[[maybe_unused]] const bool g_osSinkInstalled = (setOsLogSink(&osLogSink), true);

std::atomic<DisplayLostHandler> g_displayLost{nullptr};

// The warnings of expectQtWarning.
std::mutex g_expectedMutex;
QStringList& expectedWarnings()
{
    static auto* const texts = new QStringList; // never destroyed: messages come until the end
    return *texts;
}

QString withoutLineEnds(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == QLatin1Char('\n') || text[end - 1] == QLatin1Char('\r')))
        --end;
    return text.left(end);
}

bool isExpectedWarning(const QString& message)
{
    std::lock_guard lock(g_expectedMutex);
    return !expectedWarnings().isEmpty() && expectedWarnings().contains(withoutLineEnds(message));
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    int level = LogInfo;
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg: level = LogInfo; break;
    case QtWarningMsg: level = isExpectedWarning(message) ? LogInfo : LogWarning; break;
    case QtCriticalMsg: level = LogAssert; break;
    case QtFatalMsg: level = LogFatal; break;
    }
    writeLog(level, message);
    // Qt's words for a lost X connection, from its event loop and from its Xlib I/O error
    // handler; it calls exit(1) next.
    if (message.startsWith(QLatin1String("The X11 connection broke")))
        if (DisplayLostHandler handler = g_displayLost.load())
            handler();
}

} // namespace

void setDisplayLostHandler(DisplayLostHandler handler)
{
    g_displayLost = handler;
}

bool openLogFile(const char* path)
{
    const bool opened = processLog().open(path);
    installQtMessageHandler();
    return opened;
}

void closeLogFile()
{
    processLog().close();
}

void flushLog()
{
    processLog().flush();
}

void installQtMessageHandler()
{
    qInstallMessageHandler(&qtMessageHandler);
}

void expectQtWarning(const QString& text)
{
    const QString expected = withoutLineEnds(text);
    std::lock_guard lock(g_expectedMutex);
    if (!expectedWarnings().contains(expected))
        expectedWarnings().append(expected);
}

void writeLog(int level, const QString& text)
{
    const char* levelName = nullptr;
    switch (level) {
    case LogInfo: levelName = "INFO"; break;
    case LogWarning: levelName = "WARNING"; break;
    case LogAssert:
    case LogFatal: levelName = "ASSERT"; break;
    default: return;
    }
    processLog().write(timeStamp() + text.toStdString(), levelName);
    if (level == LogAssert || level == LogFatal)
        askAssertion(text, QString(), assertAbortExitCode);
}

void log(const char* text)
{
    writeLog(LogInfo, QString::fromUtf8(text ? text : ""));
}

void log(const QString& text)
{
    writeLog(LogInfo, text);
}

void log(const std::string& text)
{
    writeLog(LogInfo, QString::fromStdString(text));
}

void log(const std::wstring& text)
{
    writeLog(LogInfo, QString::fromStdWString(text));
}
