// Every widget of the kit in every state on a real X server, compared with the stored picture.
#include "tests/core/support/SessionBusPeer.h"
#include "tests/core/support/XvfbServer.h"
#include "KitSheet.h"
#include "tests/core/support/ScreenshotCheck.h"
#include "ui/kit/WebView.h"

#include <QtCore/QFile>
#include <QtGui/QFontDatabase>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

XvfbServer* g_server = nullptr;

// Whether the web engine's libraries are mapped into this process.
bool webEngineLoaded()
{
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

TEST(KitSheetTest, EveryWidgetDrawsLikeTheReference)
{
    ASSERT_TRUE(g_server && g_server->ready()) << "Xvfb did not start";
    KitSheet sheet;
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::qWait(500);
    const ScreenshotResult result = captureAndCompare(*g_server, "kit_sheet", KitSheet::kWidth, KitSheet::kHeight,
                                                      STREVIX_TEST_SOURCE_DIR "/reference");
    ASSERT_TRUE(result.captured) << "no screenshot";
    ASSERT_TRUE(result.hasReference) << "no reference picture; STREVIX_UPDATE_REFERENCE=1 makes " << result.shot
                                     << " the reference";
    ASSERT_GE(result.differing, 0) << "compare failed";
    // Runs on this machine match exactly; the allowance covers anti-aliasing noise, not a missing
    // button (a 67 x 20 one is 1340 pixels).
    EXPECT_LE(result.differing, result.total / 4000) << "see " << result.shot << " and " << result.diff;
}

TEST(EngineWebViewTest, APageAskedForBeforeTheFirstShowLoadsThenRunsScriptsAndReportsDelegatedLinks)
{
    ASSERT_TRUE(g_server && g_server->ready());
    std::unique_ptr<WebView> view(WebView::create(nullptr));
    ASSERT_EQ(dynamic_cast<NullWebView*>(view.get()), nullptr) << "the engine's view";
    view->setGeometry(0, 0, 320, 200);
    view->setDelegateLinks(true);
    bool finished = false, ok = false;
    QObject::connect(view.get(), &WebView::loadFinished, [&](bool success) {
        finished = true;
        ok = success;
    });
    QUrl clicked;
    QObject::connect(view.get(), &WebView::linkClicked, [&](const QUrl& url) { clicked = url; });
    view->setHtml("<html><body><a id='l' href='http://127.0.0.1:9/channel'>channel</a></body></html>",
                  QUrl("http://127.0.0.1:9/"));
    // Until the view is shown the engine is not started: the page asked for waits for it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(webEngineLoaded());
    EXPECT_FALSE(finished);
    view->show();
    for (int i = 0; i < 300 && !finished; ++i)
        QTest::qWait(50);
    ASSERT_TRUE(finished && ok) << "the page loaded";
    QVariant answer;
    bool answered = false;
    view->runJavaScript("6 * 7", [&](const QVariant& result) {
        answer = result;
        answered = true;
    });
    for (int i = 0; i < 100 && !answered; ++i)
        QTest::qWait(50);
    EXPECT_EQ(answer.toInt(), 42);
    view->runJavaScript("document.getElementById('l').click()");
    for (int i = 0; i < 100 && clicked.isEmpty(); ++i)
        QTest::qWait(50);
    EXPECT_EQ(clicked, QUrl("http://127.0.0.1:9/channel")) << "a delegated link is reported, not followed";
}

// A view inside a window, shown with it and never asked itself (the preferences' page).
TEST(EngineWebViewTest, AViewShownWithItsWindowLoadsItsPageThen)
{
    ASSERT_TRUE(g_server && g_server->ready());
    QWidget window;
    window.setGeometry(0, 0, 320, 200);
    WebView* view = WebView::create(&window);
    view->setGeometry(0, 0, 320, 200);
    bool finished = false, ok = false;
    QObject::connect(view, &WebView::loadFinished, [&](bool success) {
        finished = true;
        ok = success;
    });
    view->setHtml("<html><head><title>shown</title></head><body>page</body></html>", QUrl("http://127.0.0.1:9/"));
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 15000));
    EXPECT_TRUE(ok);
    QWidget* page = nullptr;
    for (QWidget* child : view->findChildren<QWidget*>())
        if (QByteArray(child->metaObject()->className()) == "QWebEngineView")
            page = child;
    ASSERT_NE(page, nullptr) << "the engine's view";
    EXPECT_TRUE(page->isVisible()) << "shown with the window";
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    auto server = std::make_unique<XvfbServer>("1280x800x24");
    g_server = server.get();
    setenv("DISPLAY", server->name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    testpeer::SessionBusPeer bus; // the application's own, none started on the display by libdbus
    bus.startForThisProcess();
    int result = 1;
    {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);   // the web engine asks for it
        QApplication app(argc, argv);
        QFontDatabase::addApplicationFont(":/res/Fonts/digital.ttf");
        result = RUN_ALL_TESTS();
    }
    g_server = nullptr;
    return result;
}
