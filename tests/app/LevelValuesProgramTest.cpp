// A level file damaged by hand (or by a crash of the editor that wrote it) under the real
// program: the values that cannot go on air take the shipped level's values, the person is told
// in one box at the start, and the show airs the shipped values (ffprobe at the ingest). The
// screenshot of the box is kept in <build>/screenshots.
#include "tests/app/ShowProgramUnderTest.h"

#include <QRegularExpression>

using namespace programtest;

namespace {

class LevelValuesProgram : public ShowProgram {
protected:
    LevelValuesProgram() : ShowProgram("level-values-program") {}

    // Writes values into the level file as it stands on disk: no window of the program writes a
    // value outside its range, the damage is the case itself.
    void damageLevel(const QString& file, const std::vector<std::pair<QString, QString>>& values)
    {
        QString text = readAll(data + file);
        for (const auto& [key, value] : values) {
            const QRegularExpression element("<" + key + ">[^<]*</" + key + ">");
            ASSERT_TRUE(text.contains(element)) << key.toStdString();
            text.replace(element, "<" + key + ">" + value + "</" + key + ">");
        }
        QFile out(data + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
    }

    // What ffprobe says of the ingest's copy of the show: one stream's entries, as "a,b,c".
    QString probed(const char* stream, const char* entries)
    {
        const std::string out = probeFolder() + "/probe.txt";
        rtmptest::run({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                       std::string("stream=") + entries, "-of", "csv=p=0", nginx.recording("demo")},
                      out, out);
        return QString::fromStdString(rtmptest::readFile(out)).trimmed();
    }
};

TEST_F(LevelValuesProgram, DamagedValuesAirTheShippedOnesAndAreToldOnce)
{
    // The quality on air with a new user's settings is Normal: 640x360, 30 fps, 44.1 kHz stereo.
    damageLevel("level_normal.xml", {{"frames_per_second", "0"},
                                     {"widget_width", "1"},
                                     {"widget_height", "1"},
                                     {"audio_samples_per_seconds", "0"},
                                     {"audio_num_channels", "0"}});
    startProgram();
    WindowBox box;
    ASSERT_TRUE(waitForMessageBox(box, 60000)) << "no box\n" << log().toStdString();
    QThread::msleep(500);
    keepScreenshot("level_values_box");
    const QString told = "the user is shown the box \"Zelmora Strevix\": \"Some values of the quality settings cannot "
                         "go on air; the shipped values take their place: "
                         "level_normal.xml: widget_width 1, now 640 level_normal.xml: widget_height 1, now 360 "
                         "level_normal.xml: frames_per_second 0, now 30000 "
                         "level_normal.xml: audio_samples_per_seconds 0, now 44100 "
                         "level_normal.xml: audio_num_channels 0, now 2\"";
    EXPECT_EQ(log().count(told), 1) << log().toStdString();
    for (const char* line : {"QuorvanSettings: level_normal.xml: frames_per_second 0 is outside 2000..60000; the "
                             "shipped value 30000 is used",
                             "QuorvanSettings: level_normal.xml: widget_width 1 is outside 64..3840; the shipped "
                             "value 640 is used",
                             "QuorvanSettings: level_normal.xml: widget_height 1 is outside 64..2160; the shipped "
                             "value 360 is used",
                             "QuorvanSettings: level_normal.xml: audio_samples_per_seconds 0 is outside 8000..96000; "
                             "the shipped value 44100 is used",
                             "QuorvanSettings: level_normal.xml: audio_num_channels 0 is outside 1..2; the shipped "
                             "value 2 is used"})
        EXPECT_TRUE(log().contains(line)) << line;
    click(box, box.width / 2, box.height - 52);
    ASSERT_TRUE(waitFor([&] { return !isVisible(box.id); }, 10000)) << "the box stayed after its Ok";

    // The show airs the shipped values, with its sound.
    logInToThePanel();
    ASSERT_FALSE(HasFatalFailure());
    pressGoLive();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return fileSeconds(QString::fromStdString(nginx.recording("demo")), folder) >= 4.0; },
                        60000))
        << "the ingest holds no show\n" << log().toStdString();
    EXPECT_EQ(probed("v:0", "width,height").toStdString(), "640,360");
    // The ingest keeps the pictures' times in milliseconds: 30 fps reads as 1000/33.
    const QStringList rate = probed("v:0", "avg_frame_rate").split('/');
    ASSERT_EQ(rate.size(), 2);
    EXPECT_NEAR(rate[0].toDouble() / rate[1].toDouble(), 30.0, 1.0) << rate.join('/').toStdString();
    EXPECT_EQ(probed("a:0", "codec_name,sample_rate,channels").toStdString(), "aac,44100,2");
    EXPECT_EQ(log().count("the user is shown the box"), 1) << "one box, at the start\n" << log().toStdString();
    expectCleanExitOnTerm();
}

} // namespace
