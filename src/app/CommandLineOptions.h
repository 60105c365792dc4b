#pragma once
// The program's name=value options. Each one overwrites a global setting for the run; the
// values they replaced are put back when the object is destroyed. "-username=" and
// "-password=" without "-rememberuser" are a login for this run only: they are held in memory
// (SettingsBase::keepForSession) and never reach the settings file or the keyring, so no end
// of the run, a crash included, can leave them behind.
#include <QList>
#include <QString>
#include <QVariant>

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

class CommandLineOptions {
public:
    CommandLineOptions(int argc, char** argv, settings::QuorvanSettings* settings);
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
