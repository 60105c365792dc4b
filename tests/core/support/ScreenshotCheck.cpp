#include "tests/core/support/ScreenshotCheck.h"

#include "tests/core/support/XvfbServer.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

ScreenshotResult captureAndCompare(const XvfbServer& server, const std::string& name, int width, int height,
                                   const std::string& referenceDir, const std::vector<ScreenRect>& covered)
{
    ScreenshotResult result;
    const QString folder = QString::fromUtf8(STREVIX_BINARY_DIR) + "/screenshots";
    QDir().mkpath(folder);
    result.shot = (folder + "/" + QString::fromStdString(name) + ".png").toStdString();
    result.diff = (folder + "/" + QString::fromStdString(name) + "_diff.png").toStdString();
    QFile::remove(QString::fromStdString(result.shot));
    const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+0+0";
    result.captured = server.run({"import", "-window", "root", "-crop", crop, "+repage", result.shot})
                      && QFile::exists(QString::fromStdString(result.shot));
    if (!result.captured)
        return result;
    result.total = static_cast<long>(width) * height;
    QString compared = QString::fromStdString(result.shot);
    if (!covered.empty()) {
        compared = folder + "/" + QString::fromStdString(name) + "_covered.png";
        QImage picture(QString::fromStdString(result.shot));
        {
            QPainter painter(&picture);
            for (const ScreenRect& r : covered)
                painter.fillRect(r.x, r.y, r.width, r.height, Qt::black);
        }
        if (!picture.save(compared)) {
            result.captured = false;
            return result;
        }
    }
    const QString reference = QString::fromStdString(referenceDir + "/" + name + ".png");
    if (const char* update = std::getenv("STREVIX_UPDATE_REFERENCE"); update && std::string(update) == "1") {
        QDir().mkpath(QString::fromStdString(referenceDir));
        QFile::remove(reference);
        QFile::copy(compared, reference);
    }
    result.hasReference = QFile::exists(reference);
    if (!result.hasReference)
        return result;
    QProcess compare;
    compare.start("compare", {"-metric", "AE", "-fuzz", "6%", reference, compared,
                              QString::fromStdString(result.diff)});
    if (!compare.waitForFinished(30000))
        return result;
    // compare prints the count of differing pixels on its error stream (exit 0 or 1 when compared).
    bool ok = false;
    const double count = QString::fromUtf8(compare.readAllStandardError()).trimmed().split(' ').first().toDouble(&ok);
    if (ok && compare.exitCode() <= 1)
        result.differing = static_cast<long>(count);
    return result;
}

void expectWindowLikeReference(const XvfbServer& server, QWidget& window, const std::string& name,
                               const std::string& referenceDir)
{
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);
    const ScreenshotResult result = captureAndCompare(server, name, window.width(), window.height(), referenceDir);
    ASSERT_TRUE(result.captured) << "no screenshot of " << name;
    expectLikeReference(result);
}

void expectLikeReference(const ScreenshotResult& result)
{
    ASSERT_TRUE(result.hasReference) << "no reference picture; STREVIX_UPDATE_REFERENCE=1 makes " << result.shot
                                     << " the reference";
    ASSERT_GE(result.differing, 0) << "compare failed";
    // The allowance covers anti-aliasing noise, not a missing button or line of text.
    EXPECT_LE(result.differing, result.total / 2000) << "see " << result.shot << " and " << result.diff;
}

bool waitInEventLoop(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

bool windowManagerRunning(const XvfbServer& server)
{
    const std::string command = "xprop -display '" + server.name() + "' -root _NET_SUPPORTING_WM_CHECK 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return false;
    std::string text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, out))
        text += buffer;
    pclose(out);
    return text.find("window id") != std::string::npos;
}
