#pragma once
// Process-level pieces of start-up and exit: the single-instance lock, the shipped default
// files, the system information log and the crash-report file list.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <thread>

struct FolderCheck;

inline constexpr const char* kProgramVersion = "20.2.61";

// What tells whether the windows have a display to show on, read before the toolkit starts
// (which, without one, aborts the process).
struct DisplayEnvironment {
    std::string x11Display;        // DISPLAY
    std::string waylandDisplay;    // WAYLAND_DISPLAY
    std::string platform;          // the toolkit's platform asked for: "-platform NAME" or QT_QPA_PLATFORM
    bool waylandPlatform = false;  // the toolkit has its Wayland platform
};
DisplayEnvironment displayEnvironment(int argc, char** argv);
// Empty when the windows have a display (or a platform that needs none is asked for); else the
// one line that says what is missing.
std::string noDisplayNotice(const DisplayEnvironment& environment);

// The open-files limit lets the process hold only `limit` descriptors where a show needs
// `needed`: what the user is told at start and at GO LIVE, with how to raise it.
QString openFilesShortNotice(long limit, long needed);

// The program folder (where the executable and the shipped default files are).
std::string getApplicationDirStd();

// Takes the per-user instance lock in the user data folder. True when another instance of
// this user holds it. With waitForOld (a "-restart" start) the old process gets up to
// waitMs to end before the test is made.
bool isAnotherInstanceRunning(const QString& userDataFolder, bool waitForOld = false, int waitMs = 10000);
void releaseInstanceLock();

// Copies the shipped default files from `programFolder` into the user data folder. When the
// settings files' stored version differs from the program's (older or newer), each is kept
// beside itself ("<file>.old") and the shipped copy takes its place with the user's values of
// every key carried into it (a global file of this version keeps its own, and only its sections
// that hold no value take the shipped ones); `notice` then gets what makes the text that tells the user so (made
// when it is shown, in the language installed by then), and stays as it was otherwise.
bool copyDefaultFiles(const QString& programFolder, const QString& userDataFolder,
                      std::function<QString()>* notice = nullptr);
// Copies source over target through a file beside it and a rename (flushed to the disk first
// when it replaces a file); true when the target exists afterwards. Without overwrite an
// existing target is kept as it is.
bool copyFileIfNeeded(const QString& source, const QString& target, bool overwrite);
// Writes the shipped settings file `source` over the user's `target`, carrying into it the
// user's entries of every section (their values win over the shipped ones; entries the shipped
// file has and the user's has not keep the shipped defaults; a section of the user's that holds
// no value leaves the shipped one whole, logged). True when the target exists afterwards.
bool carryOverSettingsFile(const QString& source, const QString& target);
// Gives every section of the user's settings file `target` that holds no value (no text in any
// of its elements: the empty elements the readers leave are no values) the shipped section of
// `source` in its place, and logs each; the names of the sections taken. Sections with a value
// of the user's are left as they are.
QStringList takeShippedSectionsWithoutValues(const QString& source, const QString& target);
// The text that tells the user the settings of `userVersion` were carried over and where the
// files were kept.
QString settingsCarriedOverNotice(const QString& userVersion, const QStringList& backups);

// The text that tells the user the data folder cannot be used: the folder, the step that failed
// and why, in plain words, and what the program does without it.
QString unusableFolderNotice(const QString& folder, const FolderCheck& check);

// Writes the machine description (uname -a, lscpu, free -b, /etc/os-release) into the file.
void writeSystemInfo(const QString& path);

// Writes the machine description on a thread of its own, started by the event loop once start-up
// has shown its windows: the programs it runs are not waited for on the way to them. finish()
// (and the destructor) waits for it, and writes it then when the event loop never ran.
class SystemInfoWriter {
public:
    explicit SystemInfoWriter(QString path);
    ~SystemInfoWriter();
    SystemInfoWriter(const SystemInfoWriter&) = delete;
    SystemInfoWriter& operator=(const SystemInfoWriter&) = delete;

    void startFromEventLoop();
    void finish();

private:
    void start();

    QString m_path;
    QObject m_context; // the posted start goes with the writer
    std::thread m_thread;
    bool m_started = false;
};

// After a plug-in installer has finished: asks whether to restart and, when the user agrees,
// starts the program again with "-restart" and ends the event loop.
void onPluginInstalled();
void onPluginInstallFailed();

// The autostart entry of this program (an XDG autostart desktop file).
void setAutostart(bool enable);
bool isAutostartEnabled();

// The log and settings files below a folder, for crash reports.
void collectReportFiles(QStringList& list, const QString& folder);
