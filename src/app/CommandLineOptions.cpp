#include "app/CommandLineOptions.h"

#include "core/Log.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"

#include <cstring>
#include <optional>
#include <strings.h>

namespace {

enum Row { UserName, Password, RememberUser, Channel, Quality, NoAudioWarning, AutoGoLive };

std::optional<QString> findTextOption(const QString& name, int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(name, Qt::CaseInsensitive))
            return argument.mid(name.size());
    }
    return std::nullopt;
}

std::optional<int> findIntOption(const QString& name, int argc, char** argv)
{
    if (auto text = findTextOption(name, argc, argv))
        return text->toInt(); // not a number reads as 0
    return std::nullopt;
}

std::optional<bool> findBoolOption(const QString& name, int argc, char** argv)
{
    auto text = findTextOption(name, argc, argv);
    if (!text)
        return std::nullopt;
    if (text->compare("true", Qt::CaseInsensitive) == 0)
        return true;
    if (text->compare("false", Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt; // the first match decides; later arguments are not looked at
}

bool findBareOption(const QString& name, int argc, char** argv)
{
    const QString bare = name.left(name.size() - 1);
    for (int i = 1; i < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]).compare(bare, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

bool isOneTimeLogin(const QList<CommandLineOption*>& list)
{
    if (list.size() <= RememberUser)
        return false;
    const bool credentials = list[UserName]->present || list[Password]->present;
    const bool remember = list[RememberUser]->present && list[RememberUser]->value.toBool();
    return credentials && !remember;
}

// The credentials of a one-time login live in memory alone; the password read while the user
// name is held is the one given, or none.
void holdOneTimeLogin(const QList<CommandLineOption*>& list, settings::SettingsBase& global)
{
    global.keepForSession("user_name", list[UserName]->value.toString().toStdString());
    global.keepForSession("password", list[Password]->value.toString().toStdString());
}

} // namespace

int CommandLineOptions::mapQuality(int value)
{
    static const int levels[] = {0, 1, 5, 6, 7, 8, 9};
    return value >= 0 && value <= 6 ? levels[value] : 1;
}

void buildCommandLineOptionTable(QList<CommandLineOption*>& list)
{
    qDeleteAll(list);
    list.clear();
    const struct {
        const char* name;
        int type;
    } table[] = {
        {"-username=", QMetaType::QString}, {"-password=", QMetaType::QString},
        {"-rememberuser=", QMetaType::Bool}, {"-channel=", QMetaType::QString},
        {"-Quality=", QMetaType::Int},      {"-disablenoaudiowarning=", QMetaType::Bool},
        {"-autogolive=", QMetaType::Bool},
    };
    for (const auto& row : table) {
        auto* option = new CommandLineOption;
        option->name = row.name;
        option->valueType = row.type;
        list.append(option);
    }
}

bool parseCommandLineOption(int argc, char** argv, CommandLineOption* option)
{
    switch (option->valueType) {
    case QMetaType::Int:
        if (auto value = findIntOption(option->name, argc, argv)) {
            option->value = *value;
            option->present = true;
        }
        break;
    case QMetaType::QString:
        if (auto value = findTextOption(option->name, argc, argv)) {
            option->value = *value;
            option->present = true;
        }
        break;
    case QMetaType::Bool:
        if (auto value = findBoolOption(option->name, argc, argv)) {
            option->value = *value;
            option->present = true;
        } else if (findBareOption(option->name, argc, argv)) {
            option->value = true;
            option->present = true;
        }
        break;
    default:
        break;
    }
    return option->present;
}

bool parseCommandLineOptions(QList<CommandLineOption*>& list, int argc, char** argv)
{
    bool any = false;
    for (CommandLineOption* option : list)
        any = parseCommandLineOption(argc, argv, option) || any;
    return any;
}

void applyCommandLineOptions(QList<CommandLineOption*>& list, settings::QuorvanSettings* root)
{
    auto global = root->getGlobalSettings();
    const bool oneTime = isOneTimeLogin(list);
    if (oneTime)
        holdOneTimeLogin(list, *global);
    for (int row = 0; row < list.size(); ++row) {
        CommandLineOption* option = list[row];
        if (!option->present || (oneTime && (row == UserName || row == Password || row == RememberUser)))
            continue;
        switch (row) {
        case UserName:
            option->saved = {text(global->getUserName()), global->getRememberUser()};
            global->setUserName(option->value.toString().toStdString());
            global->setRememberUser(true);
            break;
        case Password:
            option->saved = {text(global->getPassword())};
            global->setPassword(option->value.toString().toStdString());
            break;
        case RememberUser:
            // Recorded after "-username=" so that the value before both options comes back.
            option->saved = {list[UserName]->present ? list[UserName]->saved.value(1) : QVariant(global->getRememberUser())};
            global->setRememberUser(option->value.toBool());
            break;
        case Channel:
            option->saved = {global->getRtmpPreviewOnly(), text(global->getRtmpQuorvanChannel())};
            global->setRtmpPreviewOnly(false);
            global->setRtmpQuorvanChannel(option->value.toString().toStdString());
            break;
        case Quality:
            option->saved = {global->getSettingsLevel()};
            option->value = CommandLineOptions::mapQuality(option->value.toInt());
            root->setCurrentLevel(option->value.toInt());
            break;
        case NoAudioWarning:
            option->saved = {global->getNoAudioWarning()};
            global->setNoAudioWarning(option->value.toBool());
            break;
        case AutoGoLive:
            option->saved = {global->getAutolive()};
            global->setAutolive(option->value.toBool());
            break;
        }
    }
    if (!global->save())
        log("CommandLineOptions: the global settings could not be saved");
}

void restoreCommandLineSettings(QList<CommandLineOption*>& list, settings::QuorvanSettings* root)
{
    auto global = root->getGlobalSettings();
    if (isOneTimeLogin(list)) {
        settings::SettingsBase::dropSessionValue("user_name");
        settings::SettingsBase::dropSessionValue("password");
    }
    // Later rows first, so that "-rememberuser=" and "-username=" give back the value from
    // before either of them.
    for (int row = static_cast<int>(list.size()) - 1; row >= 0; --row) {
        CommandLineOption* option = list[row];
        if (!option->present || option->saved.isEmpty())
            continue;
        switch (row) {
        case UserName:
            global->setUserName(option->saved[0].toString().toStdString());
            global->setRememberUser(option->saved[1].toBool());
            break;
        case Password:
            global->setPassword(option->saved[0].toString().toStdString());
            break;
        case RememberUser:
            global->setRememberUser(option->saved[0].toBool());
            break;
        case Channel:
            global->setRtmpPreviewOnly(option->saved[0].toBool());
            global->setRtmpQuorvanChannel(option->saved[1].toString().toStdString());
            break;
        case Quality: {
            const int level = option->saved[0].toInt();
            root->setCurrentLevel(level >= 0 && level <= 10 ? level : 1);
            break;
        }
        case NoAudioWarning:
            global->setNoAudioWarning(option->saved[0].toBool());
            break;
        case AutoGoLive:
            global->setAutolive(option->saved[0].toBool());
            break;
        }
    }
    if (!global->save())
        log("CommandLineOptions: the global settings could not be saved");
}

CommandLinePassword takeCommandLinePassword(int argc, char** argv, std::FILE* input)
{
    static constexpr char kPasswordOption[] = "-password=";
    constexpr std::size_t kOptionLength = sizeof kPasswordOption - 1;
    CommandLinePassword taken;
    bool fromInput = false;
    for (int i = 1; i < argc; ++i) {
        char* argument = argv[i];
        if (!argument)
            continue;
        if (std::strlen(argument) >= kOptionLength && strncasecmp(argument, kPasswordOption, kOptionLength) == 0) {
            char* value = argument + kOptionLength;
            const std::size_t length = std::strlen(value);
            if (!taken.given)
                taken.value.assign(value, length);
            taken.given = true;
            std::memset(value, 0, length);
        } else if (strcasecmp(argument, "-password-stdin") == 0) {
            fromInput = true;
        }
    }
    if (!fromInput)
        return taken;
    taken.given = true;
    taken.value.clear();
    // One line; a longer one is no password of the service's.
    constexpr std::size_t kLongest = 4096;
    bool ended = false;
    for (int c; input && taken.value.size() <= kLongest && (c = std::fgetc(input)) != EOF;) {
        if (c == '\n') {
            ended = true;
            break;
        }
        taken.value += static_cast<char>(c);
    }
    if (!taken.value.empty() && taken.value.back() == '\r')
        taken.value.pop_back();
    if (taken.value.size() > kLongest) {
        taken.value.clear();
        taken.problem = "CommandLineOptions: -password-stdin: the first line of the standard input is too long, no password taken";
    } else if (taken.value.empty()) {
        taken.problem = ended || (input && std::feof(input))
                            ? "CommandLineOptions: -password-stdin: the standard input gave no password"
                            : "CommandLineOptions: -password-stdin: the standard input could not be read";
    }
    return taken;
}

bool asksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-help") == 0))
            return true;
    return false;
}

const char* commandLineHelp()
{
    return "Usage: strevix [options]\n"
           "\n"
           "Every option holds for this run only: the next start is as it was before.\n"
           "\n"
           "  -username=NAME              log in as NAME, for this run only (the login window's\n"
           "                              Remember me keeps a login for the next starts)\n"
           "  -password-stdin             read the password from the first line of standard\n"
           "                              input; it never stands on a command line, e.g.\n"
           "                              strevix -username=NAME -password-stdin < FILE\n"
           "  -password=PASSWORD          the password on the command line (taken out of the\n"
           "                              program's arguments as it starts, but seen by every\n"
           "                              local user until then, and kept in the shell's\n"
           "                              history: prefer -password-stdin)\n"
           "  -rememberuser=true|false    Remember me ticked or not during this run\n"
           "  -channel=NAME               broadcast on the channel NAME\n"
           "  -Quality=0..6               the quality level\n"
           "  -disablenoaudiowarning[=true|false]\n"
           "                              no warning when the show has no sound\n"
           "  -autogolive[=true|false]    go live as soon as the program is ready\n"
           "  -restart                    (first argument) wait for the previous program to end\n"
           "  --help                      this text\n";
}

CommandLineOptions::CommandLineOptions(int argc, char** argv, settings::QuorvanSettings* settings,
                                       const CommandLinePassword& password)
    : m_settings(settings)
{
    if (argc < 2)
        return;
    buildCommandLineOptionTable(m_options);
    m_anyPresent = parseCommandLineOptions(m_options, argc, argv);
    if (password.given) {
        m_options[Password]->value = QString::fromStdString(password.value);
        m_options[Password]->present = true;
        m_anyPresent = true;
    }
    if (m_anyPresent)
        applyCommandLineOptions(m_options, m_settings);
}

CommandLineOptions::~CommandLineOptions()
{
    if (m_anyPresent)
        restoreCommandLineSettings(m_options, m_settings);
    qDeleteAll(m_options);
}

bool CommandLineOptions::oneTimeLogin() const
{
    return m_anyPresent && isOneTimeLogin(m_options);
}

const CommandLineOption* CommandLineOptions::option(const QString& name) const
{
    for (const CommandLineOption* option : m_options)
        if (option->name.compare(name, Qt::CaseInsensitive) == 0)
            return option;
    return nullptr;
}
