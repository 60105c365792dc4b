// The page script object through the web engine against the local service's application page:
// a chat line the panel hands to the page reaches the channel's chat on the service and comes
// back through the object unchanged (quotes, backslashes, line breaks), a link the page asks to open reaches the window, and a page of
// another origin finds no object.
#include "tests/core/support/XvfbServer.h"
#include "tests/core/support/ScreenshotCheck.h"
#include "tools/service/LocalService.h"

#include "core/CommandTarget.h"
#include "dialogs/main/MainWindow.h"
#include "dialogs/main/QtExtObject.h"
#include "ui/kit/WebView.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using servicetest::LocalService;

namespace {


// The page's title, or a null text when the page does not answer within five seconds. The answer
// is kept in shared state, so one that comes after the wait has given up lands nowhere harmful.
QString pageTitle(WebView* view)
{
    struct Answer {
        QString title;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    view->runJavaScript("document.title", [answer](const QVariant& v) {
        answer->title = v.toString();
        answer->done = true;
    });
    if (!QTest::qWaitFor([&] { return answer->done; }, 5000))
        return {};
    return answer->title;
}

bool loadAndWait(WebView* view, const QUrl& url, const QString& title)
{
    view->load(url);
    return QTest::qWaitFor([&] { return pageTitle(view) == title; }, 20000);
}

TEST(PageObjectEnginePeerTest, ScriptCallsRoundTripThroughThePageObject)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    LocalService service{STREVIX_SOURCE_DIR};
    ASSERT_TRUE(service.ready());
    const QString origin = QString("http://127.0.0.1:%1").arg(service.port());
    MainWindow window(nullptr, QUrl(origin));
    WebView* view = window.mainView();
    // The engine starts with the panel's first show, as in the program.
    window.show();
    ASSERT_TRUE(loadAndWait(view, QUrl(origin + "/strevix/modules/flexui?channel=demo"), "connected"))
        << "the page never reached the object; title: " << pageTitle(view).toStdString();

    QSignalSpy chat(window.pageObject(), &QtExtObject::SendChatMessage);
    const QString text = "say \"hi\" \\ back\\slash\nsecond line 'quoted'";
    QString answer;
    window.sendChatMessage(text, [&](const QString& a) { answer = a; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.size() > 0; }, 5000));
    EXPECT_EQ(chat[0][1].toString(), text);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer == "ok"; }, 5000));
    // The line reached the channel's chat on the service, as the page's own text.
    const auto posted = service.requestsTo("/chat/demo");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].method, "POST");
    EXPECT_EQ(posted[0].body(), text.toStdString());

    view->runJavaScript("app.openLink('http://example.test/a?b=1&c=%22d%22');");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.lastMainLink().isEmpty(); }, 5000));
    EXPECT_EQ(QUrl(window.lastMainLink()), QUrl("http://example.test/a?b=1&c=%22d%22"));

    // The same server under another name is another origin: the object is withdrawn.
    const QString other = QString("http://localhost:%1").arg(service.port());
    ASSERT_TRUE(loadAndWait(view, QUrl(other + "/strevix/modules/flexui"), "no object"))
        << "title: " << pageTitle(view).toStdString();
    EXPECT_FALSE(window.pageObject()->isPublished());
    chat.clear();
    window.sendChatMessage("lost", nullptr);
    QTest::qWait(300);
    EXPECT_EQ(chat.size(), 0);
}

} // namespace

