#pragma once

#include <source_location>

class QString;

// The one place where a modal assertion question is asked. The application installs an
// answerer that shows the box on the GUI thread (and, from a worker thread, posts the
// question there and waits for the answer); tests install one that answers at once, so no
// test waits for a person. Without an installed answerer every question is answered Ignore.
class AssertAnswerer {
public:
    enum class Answer {
        Abort,
        Ignore,
        TryAgain, // break into an attached debugger, then go on as Ignore
    };

    virtual ~AssertAnswerer();
    // text: the message; informative: further text (often empty).
    virtual Answer ask(const QString& text, const QString& informative) = 0;
    // The framework's internal check, whose box also offers Try Again; by default asked as
    // any other question.
    virtual Answer askInternalCheck(const QString& text);
    // Called once after an Abort answer, before the process ends (the application quits its
    // event loop in order here).
    virtual void beforeAbort() {}
};

// Exit code of a process ended by an Abort answer.
constexpr int assertAbortExitCode = 3;

// Installs the answerer (null restores the default); returns the previous one. Not owned.
AssertAnswerer* setAssertAnswerer(AssertAnswerer* answerer);

// Asks the installed answerer; on Abort calls beforeAbort, flushes the log and ends the
// process with exitCode. Returns when the answer was Ignore or Try Again.
void askAssertion(const QString& text, const QString& informative, int exitCode);

// The framework's internal check: logs and asks "Assertion failed at <file> <line>"; Abort
// (Cancel) ends the process with exit code 255; Try Again stops in an attached debugger
// (SIGTRAP) and returns; Ignore (Continue) returns. Returns 1 (callers ignore the result).
int assertFailed(const char* file, int line);

// The same check at the caller's own place: the file (from its folder under src/ on) and the
// line of the call.
int assertFailed(std::source_location where = std::source_location::current());

// The part of a compiler-given source path from the folder under src/ on ("core/Log.cpp"). A
// header reached through a library's include root in the build tree
// (".../include/strevix_core/core/Log.h") is named the same way, from the root on ("core/Log.h");
// any other path is returned whole.
const char* sourcePathInTree(const char* path);
// True when a debugger (any tracer) is attached to this process.
bool debuggerAttached();
