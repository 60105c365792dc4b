// Two studios of one user, each with its own data folder (XDG_DATA_HOME) and its own ingest, and
// one save folder (~/Videos): logged in from the command line, both go live at once (GO LIVE on
// one panel, then on the other), and when
// their recordings open in the same second each keeps a recording of its own, whole and
// playable (ffprobe) after both end.
#include "tests/app/ShowProgramUnderTest.h"

#include <QRegularExpression>

#include <map>

using namespace programtest;

namespace {

class TwoStudiosProgram : public ShowProgram {
protected:
    TwoStudiosProgram() : ShowProgram("two-studios-program") {}

    void SetUp() override
    {
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(nginxB.ready()) << nginxB.errorLog();
        recordToVideosFolder();
        // The second studio: the same user's settings in a data folder of its own, which the
        // user points at another ingest in the settings window.
        dataB = folder + "/studio-b/Strevix/";
        ASSERT_TRUE(QDir().mkpath(dataB));
        for (const QString& name : QDir(data).entryList({"*.xml"}, QDir::Files))
            ASSERT_TRUE(QFile::copy(data + name, dataB + name)) << name.toStdString();
        const QString set = testsettings::setGlobalValues(dataB, {{"lan_publish_server",
                                                                   QString::fromStdString(nginxB.url("live"))}});
        ASSERT_TRUE(set.isEmpty()) << set.toStdString();
    }
    void TearDown() override
    {
        endStudioB();
        ShowProgram::TearDown();
    }

    static QStringList arguments()
    {
        return {"-username=" + QString(LocalService::kDemoUser), "-password=" + QString(LocalService::kDemoPassword)};
    }
    void startStudioB()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(display()));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_DATA_HOME", folder + "/studio-b");
        studioB.setProcessEnvironment(env);
        studioB.setProcessChannelMode(QProcess::MergedChannels);
        studioB.setStandardOutputFile(folder + "/studio-b.out");
        testpeer::startAsPeer(studioB);
        studioB.start(programFile, arguments());
        ASSERT_TRUE(studioB.waitForStarted(10000));
    }
    void endStudioB()
    {
        if (studioB.state() == QProcess::NotRunning || studioB.processId() <= 0)
            return;
        ::kill(static_cast<pid_t>(studioB.processId()), SIGTERM);
        if (!studioB.waitForFinished(30000))
            studioB.kill();
        studioB.waitForFinished(5000);
    }
    QString logB() const { return readAll(dataB + "qt.log"); }

    // The recordings in the save folder, by name.
    QStringList recordings() const { return QDir(videos).entryList({"*.mp4"}, QDir::Files, QDir::Name); }
    // Their "YYYYMMDD-HHMMSS" parts.
    static QString secondOf(const QString& name)
    {
        const QRegularExpressionMatch m = QRegularExpression("-(\\d{8}-\\d{6})_").match(name);
        return m.hasMatch() ? m.captured(1) : QString();
    }
    // ffprobe's stream kinds of a file, as "video,audio".
    QString streamKinds(const QString& file)
    {
        const std::string out = probeFolder() + "/kinds.txt";
        rtmptest::run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                       file.toStdString()},
                      out, out);
        return QString::fromStdString(rtmptest::readFile(out)).trimmed().split('\n').join(',');
    }

    rtmptest::NginxPeer nginxB{STREVIX_SOURCE_DIR};
    QString dataB;
    QProcess studioB;
};

TEST_F(TwoStudiosProgram, RecordingsOpenedInTheSameSecondAreBothKept)
{
    // Two studios started together open their recordings in the same second most of the time,
    // not always (each start takes its own time): the shows are started again, the recordings of
    // the last put aside, until a pair opened in one second.
    constexpr int kAttempts = 8;
    QStringList pair;
    for (int attempt = 0; attempt < kAttempts && pair.isEmpty(); ++attempt) {
        const QString aside = folder + "/earlier-" + QString::number(attempt);
        QDir().mkpath(aside);
        for (const QString& name : QDir(videos).entryList(QDir::Files | QDir::Hidden))
            QFile::rename(videos + "/" + name, aside + "/" + name);
        QFile::remove(data + "qt.log");
        QFile::remove(dataB + "qt.log");
        QFile::remove(QString::fromStdString(nginx.recording("demo")));
        QFile::remove(QString::fromStdString(nginxB.recording("demo")));

        startProgram(arguments());
        ASSERT_NO_FATAL_FAILURE(startStudioB());
        // Both panels, side by side (the second moved off the first), then GO LIVE on each.
        WindowBox panelB;
        ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panel, 60000)) << log().toStdString();
        ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panelB, 60000, studioB.processId())) << logB().toStdString();
        ASSERT_TRUE(waitFor([&] {
            return log().contains("Channels received number: 3") && logB().contains("Channels received number: 3");
        }, 30000));
        xdo({"windowmove", panelB.id, QString::number(panel.x + kPanelWidth + 40), QString::number(panel.y)});
        ASSERT_TRUE(waitFor([&] {
            return waitForWindow(kPanelWidth, kPanelHeight, panelB, 0, studioB.processId()) &&
                   panelB.x >= panel.x + kPanelWidth;
        }, 10000)) << "the second panel did not move";
        QThread::msleep(1500);
        // One xdotool run presses both, a few milliseconds apart.
        xdo({"mousemove", QString::number(panel.x + kGoLiveX), QString::number(panel.y + kGoLiveY), "click", "1",
             "mousemove", QString::number(panelB.x + kGoLiveX), QString::number(panelB.y + kGoLiveY), "click", "1"});
        ASSERT_TRUE(waitFor([&] { return onAir() && logB().contains("Send ResetReconnectCmd command"); }, 120000))
            << "not both on air\n" << log().toStdString() << "\n----\n" << logB().toStdString();
        // A few seconds of each show reach its ingest, and so its recording.
        ASSERT_TRUE(waitFor([&] {
            return fileSeconds(QString::fromStdString(nginx.recording("demo")), folder) >= 3.0 &&
                   fileSeconds(QString::fromStdString(nginxB.recording("demo")), folder) >= 3.0;
        }, 60000)) << "the ingests got no show";
        expectCleanExitOnTerm();
        ::kill(static_cast<pid_t>(studioB.processId()), SIGTERM);
        ASSERT_TRUE(studioB.waitForFinished(30000));
        EXPECT_EQ(studioB.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(studioB.exitCode(), 0) << readAll(folder + "/studio-b.out").right(4000).toStdString();

        // Each studio logged the file it opened.
        const QRegularExpression opened("RTMPFileWriterCommander: Open mp4 File ([^\\n]*\\.mp4)");
        const QString fileA = opened.match(log()).captured(1), fileB = opened.match(logB()).captured(1);
        ASSERT_FALSE(fileA.isEmpty()) << log().toStdString();
        ASSERT_FALSE(fileB.isEmpty()) << logB().toStdString();
        const QString secondA = secondOf(QFileInfo(fileA).fileName()), secondB = secondOf(QFileInfo(fileB).fileName());
        std::printf("attempt %d: %s / %s\n", attempt + 1, qPrintable(QFileInfo(fileA).fileName()),
                    qPrintable(QFileInfo(fileB).fileName()));
        if (secondA.isEmpty() || secondA != secondB)
            continue;
        EXPECT_NE(fileA.toStdString(), fileB.toStdString()) << "both studios took one name";
        pair = recordings();
    }
    ASSERT_FALSE(pair.isEmpty()) << "no two recordings opened in the same second in " << kAttempts << " shows";
    // Both kept, whole, and only they: no table file or lock is left beside them.
    ASSERT_EQ(pair.size(), 2) << pair.join(", ").toStdString();
    EXPECT_EQ(QDir(videos).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << QDir(videos).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
    for (const QString& name : pair) {
        const QString file = videos + "/" + name;
        EXPECT_EQ(streamKinds(file), "video,audio") << name.toStdString();
        EXPECT_GE(fileSeconds(file, folder), 2.0) << name.toStdString();
    }
}

} // namespace
