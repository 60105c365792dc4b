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

// The engine's view inside the web view, when its page is in it.
QWidget* enginePage(WebView* view)
{
    for (QWidget* child : view->findChildren<QWidget*>())
        if (QByteArray(child->metaObject()->className()) == "QWebEngineView")
            return child;
    return nullptr;
}

// A 320 x 200 window with a web view over the whole of it, asked for a small page, not shown;
// finished tells when the page's load ended.
struct ViewInWindow {
    ViewInWindow()
    {
        window.setGeometry(0, 0, 320, 200);
        view = WebView::create(&window);
        view->setGeometry(0, 0, 320, 200);
        QObject::connect(view, &WebView::loadFinished, [this](bool success) {
            finished = true;
            ok = success;
        });
        view->setHtml("<html><head><title>shown</title></head><body>page</body></html>", QUrl("http://127.0.0.1:9/"));
    }
    QWidget window;
    WebView* view = nullptr;
    bool finished = false, ok = false;
};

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
    ViewInWindow shown;
    shown.window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.finished; }, 15000));
    EXPECT_TRUE(shown.ok);
    QWidget* page = enginePage(shown.view);
    ASSERT_NE(page, nullptr) << "the engine's view";
    EXPECT_TRUE(page->isVisible()) << "shown with the window";
}


// A window closed before the loop turned (a quit read at the first show): its view's engine is
// not started for it, and starts when the window shows again.
TEST(EngineWebViewTest, AViewWhoseWindowClosedBeforeItsEngineStartedStartsAtTheNextShow)
{
    ASSERT_TRUE(g_server && g_server->ready());
    ViewInWindow closed;
    closed.window.show();
    closed.window.close();
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(enginePage(closed.view), nullptr) << "started for a window that was gone";
    EXPECT_FALSE(closed.finished);
    closed.window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.finished; }, 15000));
    EXPECT_NE(enginePage(closed.view), nullptr);
}

// A view that is a window of its own (the panel's pages): it shows with its page already in it,
// in the window made for it then, never made anew.
TEST(EngineWebViewTest, AViewThatIsItsOwnWindowShowsWithItsPageInIt)
{
    ASSERT_TRUE(g_server && g_server->ready());
    QWidget owner;
    owner.setGeometry(0, 0, 320, 200);
    WebView* view = WebView::create(&owner);
    view->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    view->setGeometry(40, 40, 200, 100);
    bool finished = false;
    QObject::connect(view, &WebView::loadFinished, [&](bool) { finished = true; });
    view->setHtml("<html><body>page</body></html>", QUrl("http://127.0.0.1:9/"));
    struct ShowWatch : QObject {
        WebView* view = nullptr;
        int shows = 0;
        bool pageAtShow = false;
        WId shownAs = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == view && event->type() == QEvent::Show) {
                ++shows;
                pageAtShow = enginePage(view) != nullptr;
                shownAs = view->winId();
            }
            return false;
        }
    } watch;
    watch.view = view;
    view->installEventFilter(&watch);
    owner.show();
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished && view->isVisible(); }, 15000));
    EXPECT_EQ(watch.shows, 1);
    EXPECT_TRUE(watch.pageAtShow) << "shown before its page was in it";
    EXPECT_EQ(view->winId(), watch.shownAs) << "the window was made anew";
    view->removeEventFilter(&watch);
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
