#pragma once
// The agent's logs: the per-process log file "GCapture_<exe>.log", the shared log
// "Ludocap.log" that every process appends to, and the Debug_* shorthands all agent code
// calls. The log folder is computed by each process for itself ($XDG_DATA_HOME/Strevix/
// GameCapture/), never read from shared memory.
//
// Error form of the agent (ludocap/): it runs inside the game, so nothing it meets may stop the
// game. An operation that can fail answers bool (true on success), or the empty value its
// header names (0 or -1 from the hooking toolkit's probes of code and pages); where the failure
// gives a feature up, one Debug_* line says so and the feature stays off (a hook that cannot be
// planted is refused and the game's code stays as it was). The graphics slots of the back ends (CKestruneGraphX) and
// the HUD's load and draw operations (KRResult, KRText.h) answer an HRESULT-like long as the
// graphics libraries do: negative is failure, 0 or a positive value success. The per-frame
// driver logs a failed frame read or HUD draw and goes on with the next frame. The agent
// throws nothing of its own: the one catch is around the chat markup's parse (ChannelIntake,
// catch-all: chat-markup), so a line that cannot be read is dropped.
#include "ludocap/core/NTHandle.h"
#include <cstdarg>
#include <string>

enum LOGL_TYPE : int {
    LOGL_TRACE = 1,
    LOGL_INFO = 2,
    LOGL_WARNING = 3,
    LOGL_ERROR = 4,
    LOGL_ASSERT = 5,
    LOGL_DESTROYED = 7,
};

// Group bit 31 asks for a line end where the text has none; bit 0 is the ordinary group.
constexpr unsigned long kLogGroupLineEnd = 0x80000000ul;
constexpr unsigned long kLogGroupDebug = 0x80000001ul;

class CLogBase {
public:
    virtual bool IsLogged(unsigned long group, LOGL_TYPE level) const;
    virtual int EventStr(unsigned long group, LOGL_TYPE level, const char* text);
    virtual int VEvent(unsigned long group, LOGL_TYPE level, const char* format, va_list args);

    int Event(unsigned long group, LOGL_TYPE level, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void Assert_CheckFail(const char* expression, const char* file, unsigned line);
    // Formats (cut at kFormatLimit) and writes to the debugger output.
    static int VDebugEvent(unsigned long group, LOGL_TYPE level, const char* format, va_list args);

    static constexpr int kFormatLimit = 1283;

protected:
    ~CLogBase() = default;
};

class CLogEventFilter {
public:
    bool IsLogged(unsigned long group, LOGL_TYPE level) const { return IsLoggedGroupMask(group) || IsLoggedLevel(level); }
    bool IsLoggedGroupMask(unsigned long group) const { return (group & m_mask) != 0; }
    bool IsLoggedLevel(LOGL_TYPE level) const { return level >= m_level; }
    unsigned long get_LogGroupMask() const { return m_mask; }
    void put_LogGroupMask(unsigned long mask) { m_mask = mask; }
    LOGL_TYPE get_LogLevel() const { return m_level; }
    void put_LogLevel(LOGL_TYPE level) { m_level = level; }

private:
    unsigned long m_mask = 0x7FFFFFFFul;
    LOGL_TYPE m_level = LOGL_INFO;
};

class CLogFiltered : public CLogBase {
public:
    CLogFiltered(unsigned long mask, LOGL_TYPE level);
    virtual ~CLogFiltered();
    bool IsLogged(unsigned long group, LOGL_TYPE level) const override { return m_filter.IsLogged(group, level); }
    CLogEventFilter& filter() { return m_filter; }

private:
    CLogEventFilter m_filter;
};

class CKestruneLogFile : public CLogFiltered {
public:
    CKestruneLogFile();
    ~CKestruneLogFile() override;
    // 0 on success, else a negative code (0x8007xxxx) from the system error.
    long OpenLogFile(const char* path);
    void CloseLogFile();
    bool isOpen() const { return m_file.IsValidHandle(); }
    // One line per event in the file, ended where the text has no line end. A line the same as
    // the one before it is written once; its repeats are counted and their number written when
    // another line comes, or once every kRepeatReportSeconds while they go on.
    int EventStr(unsigned long group, LOGL_TYPE level, const char* text) override;
    // The clock of the repeat count's reports, seconds (std::time by default; tests set theirs).
    void setClock(long (*clock)()) { m_clock = clock; }

    static constexpr int kLineLimit = 259;
    static constexpr long kRepeatReportSeconds = 10;

private:
    // Writes the line with its time and executable name; answers it without the added line end.
    std::string writeLine(const char* text);

    CNTHandle m_file;
    long (*m_clock)() = nullptr;
    char m_last[kLineLimit + 1] = "";
    long m_repeats = 0;
    long m_repeatsSince = 0;
};

// Made before the agent's constructor runs (init priority 200), destroyed after its release.
extern CKestruneLogFile g_Log;
extern CLogBase* g_pLog;

// The shorthands: group kLogGroupDebug on g_pLog; Info and Trace are silent while the frame
// block's debug-log word is 0.
int Debug_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
int Debug_Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
int Debug_Info(const char* format, ...) __attribute__((format(printf, 1, 2)));
int Debug_Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace ludocap {
// Where the debugger output goes (none by default: a game's own stderr is not ours to fill).
using DebugOutput = void (*)(const char* text);
void setDebugOutput(DebugOutput output);
// The executable name that every log line carries.
void setLogExeName(const char* name);
const char* logExeName();
// The agent's log folder, ending in '/', created when missing; empty when no folder is known.
std::string agentLogFolder();
// Appends one line to the shared log in folder (empty: agentLogFolder()); a line that meets
// the file locked by another process is dropped. 0, or a negative code on failure.
long appendSharedLog(const char* text, const char* exeName, const std::string& folder = {});
// The failure code of the last system error, with a default: 0x8007xxxx.
long lastErrorCode(long fallback);
} // namespace ludocap
