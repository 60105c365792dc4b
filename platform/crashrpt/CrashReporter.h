#pragma once
// Crash reports: when the process dies of a fatal signal, a report folder is written with
// what the crash says and a copy of the log and settings files of the user data folder
// (which never hold a password: those live in the keyring). The process then ends with the
// signal as before.
namespace crashrpt {

struct InstallInfo {
    const char* applicationName = "";
    const char* applicationVersion = "";
    const char* reportRoot = "";  // reports go to <reportRoot>/<time stamp>-<pid>/
    const char* dataFolder = "";  // its *.log and *.xml files (and those one folder down) are copied
};

// Installs the fatal-signal handlers for the process; 0 on success, -1 when the information is
// incomplete or too long (no reports are then written).
int install(const InstallInfo& info);
int uninstall();
bool isInstalled();

// The handler runs on a signal stack of its own, so a thread that overflowed its stack still
// leaves a report: install() gives the calling thread one, installToCurrentThread() gives one
// to a thread that starts later (each thread needs its own), and it is released when the thread
// ends or calls uninstallFromCurrentThread(). Both return 0, or -1 when no stack could be set up.
// installToCurrentThread() also unblocks the fatal signals on the thread (a thread that blocks
// them dies of a fault without a report), leaving every other signal as it was.
int installToCurrentThread();
int uninstallFromCurrentThread();

// The signal stack of the calling thread for the scope's life: the body of a thread opens with
// one.
class ThreadScope {
public:
    ThreadScope() { installToCurrentThread(); }
    ~ThreadScope() { uninstallFromCurrentThread(); }
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;
};

// Writes a report now, as a crash would (without ending the process); returns its folder's
// length in `folder`, 0 when nothing was written. For tests and for the debug menu.
int writeReport(int signal, char* folder, int folderSize);

} // namespace crashrpt
