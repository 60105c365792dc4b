#pragma once
// The program's name=value options. Each one overwrites a global setting for the run; the
// values they replaced are put back when the object is destroyed. "-username=" and
// "-password=" without "-rememberuser" are a login for this run only: they are held in memory
// (SettingsBase::keepForSession) and never reach the settings file or the keyring, so no end
// of the run, a crash included, can leave them behind.
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdio>
#include <string>

namespace settings {
class QuorvanSettings;
}

struct CommandLineOption {
    QString name;          // including its "=", matched as a case-insensitive prefix
    bool present = false;
    int valueType = 0;     // QMetaType id: QString, bool or int
    QVariant value;        // for "-Quality=" the level it maps to
    QList<QVariant> saved; // the settings' values before the option was applied
};

// The password given for the run, taken before anything else reads the arguments: the value of
// "-password=" (its characters in the process's own arguments are overwritten with NULs at once,
// so that /proc/PID/cmdline and ps, which every local user reads, no longer show it), or with
// "-password-stdin" the first line of standard input (its line end left out), which never
// stands on a command line; the standard input's wins when both are given.
struct CommandLinePassword {
    bool given = false;
    std::string value;
    std::string problem; // a line for the log when "-password-stdin" found no password
};
CommandLinePassword takeCommandLinePassword(int argc, char** argv, std::FILE* input = stdin);

// "--help" or "-help" among the arguments, and the text it prints.
bool asksForHelp(int argc, char** argv);
const char* commandLineHelp();

class CommandLineOptions {
public:
    // password: what takeCommandLinePassword took from these arguments, in place of what
    // "-password=" holds in them now.
    CommandLineOptions(int argc, char** argv, settings::QuorvanSettings* settings,
                       const CommandLinePassword& password = {});
    ~CommandLineOptions();
    CommandLineOptions(const CommandLineOptions&) = delete;
    CommandLineOptions& operator=(const CommandLineOptions&) = delete;

    bool anyPresent() const { return m_anyPresent; }
    // True when the options give a login for this run only (see above).
    bool oneTimeLogin() const;
    const CommandLineOption* option(const QString& name) const;

    // The quality level a "-Quality=" value selects.
    static int mapQuality(int value);

private:
    QList<CommandLineOption*> m_options;
    bool m_anyPresent = false;
    settings::QuorvanSettings* m_settings;
};

void buildCommandLineOptionTable(QList<CommandLineOption*>& list);
bool parseCommandLineOptions(QList<CommandLineOption*>& list, int argc, char** argv);
bool parseCommandLineOption(int argc, char** argv, CommandLineOption* option);
void applyCommandLineOptions(QList<CommandLineOption*>& list, settings::QuorvanSettings* settings);
void restoreCommandLineSettings(QList<CommandLineOption*>& list, settings::QuorvanSettings* settings);
