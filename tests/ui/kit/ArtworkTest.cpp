// The compiled-in artwork: every picture of the table at its size, and the build's check that
// refuses a picture the sources name but the table lacks.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtGui/QFontDatabase>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

const QString kTable = QStringLiteral(STREVIX_SOURCE_DIR "/tools/artgen/pictures.table");

TEST(ArtworkTest, EveryPictureOfTheTableIsCompiledInAtItsSize)
{
    QFile table(kTable);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&table);
    int rows = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList cells = line.split(QRegularExpression("\\s+"));
        ASSERT_GE(cells.size(), 5) << line.toStdString();
        const QImage picture(":/res/transp/" + cells[0]);
        EXPECT_EQ(picture.size(), QSize(cells[1].toInt(), cells[2].toInt())) << cells[0].toStdString();
        EXPECT_TRUE(picture.hasAlphaChannel()) << cells[0].toStdString();
        ++rows;
    }
    EXPECT_GT(rows, 250);
}

// The panel's mode buttons (camera, screen, game) show the mode that is on by their pressed
// picture: its face is clearly apart from the unpressed one's, not a shade darker. The mean
// colour of the opaque pixels of each, at least 60 apart (the sum of the channels' differences).
TEST(ArtworkTest, APressedModeButtonIsClearlyApartFromAnUnpressedOne)
{
    const auto mean = [](const QImage& picture) {
        double r = 0, g = 0, b = 0;
        int n = 0;
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x) {
                const QRgb p = argb.pixel(x, y);
                if (qAlpha(p) < 250)
                    continue;
                r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
            }
        return n ? std::array<double, 3>{r / n, g / n, b / n} : std::array<double, 3>{0, 0, 0};
    };
    for (const char* stem : {"camera/btn_camera", "screen/btn_screen", "game/btn_game"}) {
        SCOPED_TRACE(stem);
        const QString base = QStringLiteral(":/res/transp/button/") + stem;
        const QImage normal(base + ".png"), hover(base + "_h.png"), pressed(base + "_p.png");
        ASSERT_FALSE(normal.isNull() || hover.isNull() || pressed.isNull());
        const auto on = mean(pressed);
        for (const QImage* other : {&normal, &hover}) {
            const auto off = mean(*other);
            const double apart = std::abs(on[0] - off[0]) + std::abs(on[1] - off[1]) + std::abs(on[2] - off[2]);
            EXPECT_GE(apart, 60.0) << (other == &normal ? "normal" : "hover") << " and pressed are " << apart << " apart";
        }
    }
}

TEST(ArtworkTest, TheStyleSheetsAndTheClockFontAreCompiledIn)
{
    QFile sheet(":/res/transp/qss/combobox_scroll.qss");
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sheet.readAll().contains("scroll/v_small/scrub.png"));
    const int font = QFontDatabase::addApplicationFont(":/res/Fonts/digital.ttf");
    ASSERT_NE(font, -1);
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(font).contains("DSEG7 Classic"));
    QFontDatabase::removeApplicationFont(font);
}

int runCheck(const QString& sources, QString& errors)
{
    QTemporaryDir stampDir;
    QProcess check;
    check.start(STREVIX_ARTGEN, {"check", kTable, stampDir.filePath("stamp"), sources});
    check.waitForFinished(30000);
    errors = QString::fromUtf8(check.readAllStandardError());
    return check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1;
}

TEST(ArtworkTest, APictureTheTableLacksFailsTheCheck)
{
    QTemporaryDir sources;
    QFile good(sources.filePath("Good.cpp"));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write("QImage a(\":/res/transp/close.png\");\n"
               "std::string folder = \":/res/transp/recording_ctls/\";   // completed at run time\n");
    good.close();
    QString errors;
    EXPECT_EQ(runCheck(sources.path(), errors), 0) << errors.toStdString();

    QFile bad(sources.filePath("Bad.h"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\n\nconst char* kPicture = \":/res/transp/button/no_such_button.png\";\n");
    bad.close();
    EXPECT_NE(runCheck(sources.path(), errors), 0);
    EXPECT_TRUE(errors.contains("Bad.h:3")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("button/no_such_button.png")) << errors.toStdString();
}

} // namespace
