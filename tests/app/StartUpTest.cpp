#include "app/GlobalCommander.h"
#include "app/StartUp.h"
#include "core/Log.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "os/UserPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace {
void write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const char* const kLevelFiles[] = {"level_mobile.xml", "level_normal.xml", "level_medium.xml", "level_high.xml",
                                   "level_hd.xml",     "level_game.xml",   "level_custom.xml"};

QByteArray levelXml(const char* version, int width)
{
    return QByteArray("<?xml version=\"1.0\"?>\n<settings>\n\t<version>") + version +
           "</version>\n\t<general>\n\t\t<widget_width>" + QByteArray::number(width) +
           "</widget_width>\n\t</general>\n</settings>\n";
}

QByteArray globalXml(const char* version, const char* inner = "")
{
    return QByteArray("<?xml version=\"1.0\"?>\n<settings>\n\t<version>") + version + "</version>\n\t<global>" +
           inner + "</global>\n</settings>\n";
}

// A user data folder of the given version with every settings file; the custom level is 999
// wide, the others 640, as shipped.
void writeUserFiles(const QString& folder, const char* version, const QByteArray& global)
{
    write(folder + "strevix_global.xml", global);
    for (const char* name : kLevelFiles)
        write(folder + name, levelXml(version, QByteArray(name) == "level_custom.xml" ? 999 : 640));
}

// The shipped settings files, of the program's version, every level 640 wide.
void shipSettings(const QTemporaryDir& program)
{
    write(program.filePath("strevix_global.xml"), globalXml("20.2.61", "<tcp_time_out>30000</tcp_time_out>"));
    for (const char* name : kLevelFiles)
        write(program.filePath(name), levelXml("20.2.61", 640));
}
} // namespace

TEST(StartUp, CopyKeepsAnExistingTargetUnlessAskedToReplaceIt)
{
    QTemporaryDir dir;
    write(dir.filePath("new.cfg"), "shipped");
    write(dir.filePath("user.cfg"), "user's own");
    EXPECT_TRUE(copyFileIfNeeded(dir.filePath("new.cfg"), dir.filePath("user.cfg"), false));
    EXPECT_EQ(read(dir.filePath("user.cfg")), "user's own");
    EXPECT_TRUE(copyFileIfNeeded(dir.filePath("new.cfg"), dir.filePath("user.cfg"), true));
    EXPECT_EQ(read(dir.filePath("user.cfg")), "shipped");
}

TEST(StartUp, ACopyWhereNoneWasLeavesNothingBesideIt)
{
    QTemporaryDir dir;
    write(dir.filePath("shipped.cfg"), "shipped");
    EXPECT_TRUE(copyFileIfNeeded(dir.filePath("shipped.cfg"), dir.filePath("user.cfg"), true));
    EXPECT_EQ(read(dir.filePath("user.cfg")), "shipped");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"shipped.cfg", "user.cfg"})) << "nothing beside it";
    // A leftover of a copy that a crash cut short is written over.
    write(dir.filePath("other.cfg.new"), "half a copy");
    EXPECT_TRUE(copyFileIfNeeded(dir.filePath("shipped.cfg"), dir.filePath("other.cfg"), false));
    EXPECT_EQ(read(dir.filePath("other.cfg")), "shipped");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("other.cfg.new")));
}

TEST(StartUp, FailedCopyLosesNothing)
{
    QTemporaryDir dir;
    write(dir.filePath("user.cfg"), "user's own");
    // The source is missing: the user's file stays as it was.
    EXPECT_TRUE(copyFileIfNeeded(dir.filePath("missing.cfg"), dir.filePath("user.cfg"), true));
    EXPECT_EQ(read(dir.filePath("user.cfg")), "user's own");
    // The target cannot be written (its folder is a file): false, nothing made.
    write(dir.filePath("notafolder"), "x");
    write(dir.filePath("src.cfg"), "shipped");
    EXPECT_FALSE(copyFileIfNeeded(dir.filePath("src.cfg"), dir.filePath("notafolder/user.cfg"), true));
}

TEST(StartUp, CarriedOverGlobalFileKeepsTheUsersRecords)
{
    QTemporaryDir dir;
    write(dir.filePath("shipped.xml"),
          "<?xml version=\"1.0\"?>\n<settings>\n\t<version>20.2.61</version>\n\t<global>\n"
          "\t\t<tcp_time_out>30000</tcp_time_out>\n\t\t<user_name></user_name>\n\t</global>\n</settings>\n");
    write(dir.filePath("user.xml"),
          "<?xml version=\"1.0\"?>\n<settings>\n\t<version>20.1.0</version>\n\t<global>\n"
          "\t\t<tcp_time_out>1</tcp_time_out>\n\t\t<user_name>c2NyYW1ibGVk</user_name>\n"
          "\t\t<remember_user>true</remember_user>\n\t\t<SH_RECORD>119 0 119 0</SH_RECORD>\n"
          "\t\t<cam_settings><cam><id>usb#1</id><config>c1</config></cam></cam_settings>\n"
          "\t</global>\n</settings>\n");
    ASSERT_TRUE(carryOverSettingsFile(dir.filePath("shipped.xml"), dir.filePath("user.xml")));
    const QByteArray result = read(dir.filePath("user.xml"));
    EXPECT_TRUE(result.contains("<version>20.2.61</version>"));
    EXPECT_TRUE(result.contains("<tcp_time_out>1</tcp_time_out>"));
    EXPECT_TRUE(result.contains("<user_name>c2NyYW1ibGVk</user_name>"));
    EXPECT_TRUE(result.contains("<remember_user>true</remember_user>"));
    EXPECT_TRUE(result.contains("<SH_RECORD>119 0 119 0</SH_RECORD>"));
    EXPECT_TRUE(result.contains("<config>c1</config>"));
    EXPECT_EQ(result.count("<user_name>"), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("user.xml.new")));
}

TEST(StartUp, OneInstancePerUserDataFolder)
{
    QTemporaryDir mine, other;
    const QString myFolder = mine.path() + "/Strevix/";
    const QString otherFolder = other.path() + "/Strevix/";
    ASSERT_FALSE(isAnotherInstanceRunning(myFolder));
    // A second process of the same user sees the lock; one with another data folder does not.
    auto childSees = [](const QString& folder) {
        const pid_t child = fork();
        if (child == 0) {
            releaseInstanceLock(); // the copy of the parent's descriptor is not this process's lock
            _exit(isAnotherInstanceRunning(folder) ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    };
    EXPECT_TRUE(childSees(myFolder));
    EXPECT_FALSE(childSees(otherFolder));
    releaseInstanceLock();
    EXPECT_FALSE(childSees(myFolder));
}

// The box about an unusable data folder names it and says in plain words what is wrong; a reason
// without words of its own is the system's.
TEST(StartUp, AnUnusableDataFolderIsToldWithItsReason)
{
    using Step = FolderCheck::Step;
    struct Case {
        FolderCheck check;
        const char* said;
    };
    for (const Case& c : {
             Case{{Step::Read, EACCES, true}, "The data folder /d/Strevix cannot be read: it belongs to another user."},
             Case{{Step::Create, EACCES, false}, "The data folder /d/Strevix cannot be created: permission is denied."},
             Case{{Step::NotAFolder, ENOTDIR, false}, "The data folder /d/Strevix is not a folder: a file is in its place."},
             Case{{Step::Write, ENOSPC, false},
                  "The data folder /d/Strevix cannot be written: there is no space left on its disk."},
             Case{{Step::Write, EIO, false}, "The data folder /d/Strevix cannot be written: input/output error."},
         }) {
        const QString text = unusableFolderNotice("/d/Strevix/", c.check);
        EXPECT_TRUE(text.startsWith(QString(c.said) + "||")) << text.toStdString();
    }
}

TEST(StartUp, ReportFilesAreTheLogsAndSettingsOfTheTree)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("GameCapture");
    for (const char* name : {"qt.log", "qt.log_old.log", "strevix_global.xml", "v4enc_hd.cfg", "GameCapture/game.LOG"})
        write(dir.filePath(name), "x");
    QStringList files;
    collectReportFiles(files, dir.path());
    files.sort();
    ASSERT_EQ(files.size(), 4);
    EXPECT_TRUE(files[0].endsWith("GameCapture/game.LOG"));
    EXPECT_TRUE(files.filter("v4enc").isEmpty());
}

TEST(StartUp, FirstRunUsesTheShippedLevelsEvenWhenALaterFileIsMissing)
{
    QTemporaryDir program, data;
    const QByteArray level = "<?xml version=\"1.0\"?>\n<settings>\n\t<version>20.2.61</version>\n\t<general>\n"
                             "\t\t<widget_width>640</widget_width>\n\t</general>\n</settings>\n";
    write(program.filePath("strevix_global.xml"),
          "<?xml version=\"1.0\"?>\n<settings>\n\t<version>20.2.61</version>\n\t<global />\n</settings>\n");
    for (const char* name : {"level_mobile.xml", "level_normal.xml", "level_medium.xml", "level_high.xml",
                             "level_hd.xml", "level_game.xml", "level_custom.xml"})
        write(program.filePath(name), level);
    // No encoder configurations and no update manifest are shipped in this folder.
    const QString folder = data.path() + "/";
    GlobalCommanderAccessor::create(folder.toStdString(), GlobalCommander::Seams{});
    EXPECT_FALSE(copyDefaultFiles(program.path(), folder));
    EXPECT_EQ(getSettingsRoot()->getGeneralSettings(1)->getWidgetWidth(), 640);
    EXPECT_TRUE(getSettingsRoot()->allVersionsEqual(kProgramVersion));
    GlobalCommanderAccessor::destroy();
}

// A damaged global file is set aside and replaced by the shipped copy; it is no version change,
// so the user's own levels stay as they are.
TEST(StartUp, ADamagedGlobalFileIsTheOnlyFileReplaced)
{
    QTemporaryDir program, data;
    shipSettings(program);
    const QString folder = data.path() + "/";
    writeUserFiles(folder, "20.2.61", globalXml("20.2.61", "<tcp_time_out>5</tcp_time_out>").left(70));
    GlobalCommanderAccessor::create(folder.toStdString(), GlobalCommander::Seams{});
    copyDefaultFiles(program.path(), folder);
    auto* root = getSettingsRoot();
    EXPECT_EQ(root->getGeneralSettings(10)->getWidgetWidth(), 999);
    EXPECT_TRUE(read(folder + "level_custom.xml").contains("<widget_width>999</widget_width>"));
    EXPECT_TRUE(QFile::exists(folder + "strevix_global.xml.bad"));
    EXPECT_EQ(root->getGlobalSettings()->version(), "20.2.61");
    EXPECT_EQ(root->getGlobalSettings()->getTcpTimeOut(), 30000);
    for (const char* name : kLevelFiles)
        EXPECT_FALSE(QFile::exists(folder + name + ".old")) << name;
    GlobalCommanderAccessor::destroy();
}

// Settings of another version, older or newer: every file is kept beside itself and the shipped
// copy takes its place with the user's values of every key this version knows (the video folder,
// volumes, the custom level, the service addresses) carried into it, a key of another version's
// included; the user is told once, with the files that were kept.
struct VersionCase {
    const char* version;
    const char* opening;
};
class VersionChange : public testing::TestWithParam<VersionCase> {};
TEST_P(VersionChange, CarriesTheUsersValuesOverAndSaysSo)
{
    const char* version = GetParam().version;
    QTemporaryDir program, data;
    shipSettings(program);
    const QString folder = data.path() + "/";
    const QByteArray userGlobal = globalXml(version,
                                            "<tcp_time_out>5</tcp_time_out><video_save_folder>L2hvbWUvdmlkZW9z</video_save_folder>"
                                            "<AudioVolume>50000</AudioVolume><channel_guide_server>guide.example</channel_guide_server>"
                                            "<a_key_of_another_version>1</a_key_of_another_version>");
    writeUserFiles(folder, version, userGlobal);
    write(folder + "level_custom.xml.old", "an earlier backup");
    GlobalCommanderAccessor::create(folder.toStdString(), GlobalCommander::Seams{});
    std::function<QString()> told;
    copyDefaultFiles(program.path(), folder, &told);
    ASSERT_TRUE(told);
    const QString notice = told();
    auto* root = getSettingsRoot();
    auto global = root->getGlobalSettings();
    EXPECT_TRUE(root->allVersionsEqual(kProgramVersion));
    EXPECT_EQ(global->getTcpTimeOut(), 5);
    EXPECT_EQ(global->getVideoSaveFolder(), "/home/videos");
    EXPECT_DOUBLE_EQ(global->getAudioVolume(), 0.5);
    EXPECT_EQ(global->getChannelGuideServer(), "guide.example");
    EXPECT_EQ(root->getGeneralSettings(10)->getWidgetWidth(), 999);
    EXPECT_TRUE(read(folder + "strevix_global.xml").contains("<a_key_of_another_version>1</a_key_of_another_version>"));
    EXPECT_TRUE(read(folder + "strevix_global.xml").contains("<version>20.2.61</version>"));
    // The user's files as they were.
    EXPECT_EQ(read(folder + "level_custom.xml.old"), "an earlier backup");
    EXPECT_EQ(read(folder + "level_custom.xml.old.1"), levelXml(version, 999));
    EXPECT_EQ(read(folder + "strevix_global.xml.old"), userGlobal);
    EXPECT_EQ(read(folder + "level_mobile.xml.old"), levelXml(version, 640));
    // Told once, in one message.
    EXPECT_TRUE(notice.startsWith(GetParam().opening)) << notice.toStdString();
    EXPECT_TRUE(notice.contains(version)) << notice.toStdString();
    EXPECT_TRUE(notice.contains("strevix_global.xml.old")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("level_custom.xml.old.1")) << notice.toStdString();
    std::function<QString()> again;
    copyDefaultFiles(program.path(), folder, &again);
    EXPECT_FALSE(again) << again().toStdString();
    EXPECT_FALSE(QFile::exists(folder + "strevix_global.xml.old.1"));
    GlobalCommanderAccessor::destroy();
}
INSTANTIATE_TEST_SUITE_P(Table, VersionChange,
                         testing::Values(VersionCase{"1.0.0", "Your settings of version 1.0.0 were brought"},
                                         VersionCase{"99.0.0", "Your settings are of version 99.0.0, newer"}));

// A first run whose program wrote the global file (its defaults) before the copy still gets the
// shipped global file.
TEST(StartUp, FirstRunTakesTheShippedGlobalFileOverDefaultsWrittenMeanwhile)
{
    QTemporaryDir program, data;
    shipSettings(program);
    const QString folder = data.path() + "/";
    GlobalCommanderAccessor::create(folder.toStdString(), GlobalCommander::Seams{});
    auto* root = getSettingsRoot();
    ASSERT_TRUE(root->getGlobalSettings()->save());
    copyDefaultFiles(program.path(), folder);
    EXPECT_EQ(root->getGlobalSettings()->getTcpTimeOut(), 30000);
    EXPECT_TRUE(root->allVersionsEqual(kProgramVersion));
    EXPECT_FALSE(QFile::exists(folder + "strevix_global.xml.old"));
    GlobalCommanderAccessor::destroy();
}

// A user of an earlier build of this version whose game-capture section holds no value (empty, or
// only the empty elements the readers leave) gets the shipped section once, told in the log; a
// section with a value of the user's is left as it is. Against the shipped global file itself.
struct EmptySectionCase {
    const char* name;
    const char* version;
    const char* gameCapture; // the user's section
    bool ludolink, showhud;  // what the user has afterwards
    bool taken;              // the shipped section taken, and told
};
class EmptyGameCaptureSection : public testing::TestWithParam<EmptySectionCase> {};
TEST_P(EmptyGameCaptureSection, TakesTheShippedValuesOnce)
{
    const EmptySectionCase& c = GetParam();
    QTemporaryDir program, data;
    ASSERT_TRUE(QFile::copy(STREVIX_SHIPPED_DEFAULTS "/strevix_global.xml", program.filePath("strevix_global.xml")));
    for (const char* name : kLevelFiles)
        write(program.filePath(name), levelXml("20.2.61", 640));
    const QString folder = data.path() + "/";
    QByteArray user = globalXml(c.version, "<tcp_time_out>5</tcp_time_out>");
    user.replace("</settings>", QByteArray(c.gameCapture) + "\n</settings>");
    writeUserFiles(folder, c.version, user);
    const QString logFile = folder + "start.log";
    ASSERT_TRUE(openLogFile(QFile::encodeName(logFile).constData()));
    GlobalCommanderAccessor::create(folder.toStdString(), GlobalCommander::Seams{});
    copyDefaultFiles(program.path(), folder);
    flushLog();
    auto* root = getSettingsRoot();
    EXPECT_EQ(root->getGameCaptureSettings()->getLudolink(), c.ludolink);
    EXPECT_EQ(root->getGameCaptureSettings()->getShowhud(), c.showhud);
    EXPECT_EQ(root->getGlobalSettings()->getTcpTimeOut(), 5) << "the user's other values stay";
    const QString told = "the section gamecapture of strevix_global.xml held no value; it takes the shipped values";
    EXPECT_EQ(QString::fromUtf8(read(logFile)).count(told), c.taken ? 1 : 0) << read(logFile).toStdString();
    if (c.taken) {
        EXPECT_TRUE(read(folder + "strevix_global.xml").contains("<ludolink>true</ludolink>"));
    }
    // The next start changes nothing more.
    const QByteArray stored = read(folder + "strevix_global.xml");
    copyDefaultFiles(program.path(), folder);
    flushLog();
    EXPECT_EQ(read(folder + "strevix_global.xml"), stored);
    EXPECT_EQ(QString::fromUtf8(read(logFile)).count(told), c.taken ? 1 : 0);
    GlobalCommanderAccessor::destroy();
    closeLogFile();
}
INSTANTIATE_TEST_SUITE_P(
    Table, EmptyGameCaptureSection,
    testing::Values(EmptySectionCase {"Empty", "20.2.61", "<gamecapture />", true, true, true},
                    EmptySectionCase {"EmptyElements", "20.2.61",
                                      "<gamecapture><ludolink/><showhud></showhud><ignoreprocesses/></gamecapture>",
                                      true, true, true},
                    EmptySectionCase {"Missing", "20.2.61", "", true, true, true},
                    EmptySectionCase {"UsersValue", "20.2.61", "<gamecapture><ludolink>false</ludolink></gamecapture>",
                                      false, false, false},
                    EmptySectionCase {"OlderVersionEmptyElements", "1.0.0", "<gamecapture><ludolink/></gamecapture>",
                                      true, true, true},
                    EmptySectionCase {"OlderVersionUsersValue", "1.0.0",
                                      "<gamecapture><showhud>false</showhud></gamecapture>", true, false, false}),
    [](const testing::TestParamInfo<EmptySectionCase>& info) { return std::string(info.param.name); });

// The machine's description waits for the event loop, then comes from a thread of its own; when the
// loop never runs (a signal during a start-up question), the end of the program writes it.
TEST(StartUp, TheMachineDescriptionIsWrittenAfterStartUpWhetherOrNotTheLoopRan)
{
    for (const bool loopRuns : {true, false}) {
        SCOPED_TRACE(loopRuns ? "the event loop ran" : "the event loop never ran");
        QTemporaryDir folder;
        const QString path = folder.filePath("systeminfo.log");
        {
            SystemInfoWriter writer(path);
            writer.startFromEventLoop();
            EXPECT_FALSE(QFile::exists(path)) << "nothing is run on the way to the first window";
            if (loopRuns)
                QCoreApplication::processEvents();
            writer.finish();
            const QByteArray text = read(path);
            for (const char* line : {"$ uname -a", "$ lscpu", "$ free -b", "$ cat /etc/os-release"})
                EXPECT_TRUE(text.contains(line)) << line;
        }
        QCoreApplication::processEvents(); // a start still posted finds no writer
    }
}

// Whether the windows have a display, from what the environment names, before the toolkit
// starts: a display of the platform asked for (or of the default one), or a platform that needs
// none; else the line that says what is missing.
struct DisplayCheckCase {
    const char* name;
    DisplayEnvironment environment;
    const char* said; // the line's start; empty: the windows have a display
};
class DisplayCheck : public testing::TestWithParam<DisplayCheckCase> {};
TEST_P(DisplayCheck, NamesWhatIsMissing)
{
    const std::string notice = noDisplayNotice(GetParam().environment);
    EXPECT_EQ(notice.substr(0, std::strlen(GetParam().said)), GetParam().said) << notice;
    EXPECT_EQ(notice.empty(), *GetParam().said == '\0') << notice;
    EXPECT_EQ(notice.find('\n'), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayCheck,
    testing::Values(
        DisplayCheckCase{"X11", {":0", "", "", false}, ""},
        DisplayCheckCase{"Xwayland", {":0", "wayland-0", "", false}, ""},
        DisplayCheckCase{"WaylandWithItsPlatform", {"", "wayland-0", "", true}, ""},
        DisplayCheckCase{"WaylandWithoutItsPlatform", {"", "wayland-0", "", false}, "Strevix needs an X11 display"},
        DisplayCheckCase{"TextConsole", {"", "", "", true}, "Strevix needs a desktop session"},
        DisplayCheckCase{"Offscreen", {"", "", "offscreen", false}, ""},
        DisplayCheckCase{"VncWithOptions", {"", "", "vnc:size=800x600", false}, ""},
        DisplayCheckCase{"XcbAskedWithoutX11", {"", "wayland-0", "xcb", true}, "Strevix needs an X11 display"},
        DisplayCheckCase{"XcbAskedOnAConsole", {"", "", "xcb", true}, "Strevix needs a desktop session"},
        DisplayCheckCase{"WaylandAskedOnX11", {":0", "", "wayland", true}, "Strevix cannot show its windows"},
        DisplayCheckCase{"FirstOfTwoAsked", {":0", "", "wayland;xcb", false}, ""}),
    [](const testing::TestParamInfo<DisplayCheckCase>& info) { return std::string(info.param.name); });
