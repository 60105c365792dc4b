// Runs the real program on the offscreen platform with its own data folder.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool waitForText(const QString& path, const QString& text, int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (readAll(path).contains(text))
            return true;
        QThread::msleep(50);
    }
    return false;
}

class Program : public testing::Test {
protected:
    void start(QProcess& process)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(STREVIX_PROGRAM, {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    QString data(const char* name) const { return home.path() + "/Strevix/" + name; }

    QTemporaryDir home;
};
} // namespace

TEST_F(Program, StartsWritesItsFilesAndShutsDownInOrderOnSigterm)
{
    QProcess strevix;
    start(strevix);
    ASSERT_TRUE(waitForText(data("qt.log"), "savePowerScheme", 30000)) << readAll(data("qt.log")).toStdString();
    const QString log = readAll(data("qt.log"));
    EXPECT_TRUE(log.contains("------- PROGRAM START -------"));
    EXPECT_TRUE(log.contains("Program ver: 20.2.61"));
    EXPECT_TRUE(log.contains("GlobalCommanderAccessor: createGlobalCommander Done"));
    EXPECT_TRUE(QFile::exists(data("systeminfo.log")));
    // The first run copied the shipped settings, with the streams of the multi-stream levels.
    EXPECT_TRUE(readAll(data("strevix_global.xml")).contains("<version>20.2.61</version>"));
    EXPECT_TRUE(readAll(data("strevix_global.xml")).contains("<high_med_mobile>"));
    EXPECT_TRUE(QFile::exists(data("level_hd.xml")));
    EXPECT_TRUE(QFile::exists(data("v4enc_medium.cfg")));

    // A second start of the same user ends at once.
    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAll().contains("second application instance can not run"));

    ::kill(static_cast<pid_t>(strevix.processId()), SIGTERM);
    ASSERT_TRUE(strevix.waitForFinished(30000));
    EXPECT_EQ(strevix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(strevix.exitCode(), 0);
    EXPECT_TRUE(readAll(data("qt.log")).contains("------- PROGRAM END -------"));
    EXPECT_TRUE(QFile::exists(data("strevix_global.xml")));
    EXPECT_FALSE(readAll(data("strevix_global.xml")).contains("<password>"));
    EXPECT_TRUE(readAll(data("systeminfo.log")).contains("Linux"));
}
