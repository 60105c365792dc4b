// The page script object through the web engine against the local service's application page
// (the channel's chat): a chat line the panel hands to the page reaches the channel's chat on the
// service unchanged (quotes, backslashes, line breaks) and is not handed back; a line typed in the
// page and one of another viewer come through the object as the user and the line in markup
// (its own markup escaped); the lines there before the page opened do not; a link the page asks
// to open reaches the window, and a page of another origin finds no object.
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

// What a script expression of the page gives, as text (null when the page does not answer).
QString pageValue(WebView* view, const QString& expression)
{
    struct Answer {
        QString value;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    view->runJavaScript(expression, [answer](const QVariant& v) {
        answer->value = v.toString();
        answer->done = true;
    });
    if (!QTest::qWaitFor([&] { return answer->done; }, 5000))
        return {};
    return answer->value;
}

// The chat lines the page shows.
QString pageText(WebView* view)
{
    return pageValue(view, "document.getElementById('chat-lines').innerText");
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
    // A line in the channel before the page opens: shown, not handed over (the studio has it).
    ASSERT_EQ(service.post("/chat/demo?user=early", "before the page"), 200);
    QSignalSpy chat(window.pageObject(), &QtExtObject::SendChatMessage);
    ASSERT_TRUE(loadAndWait(view, QUrl(origin + "/strevix/modules/flexui?channel=demo&userName=demo"), "connected"))
        << "the page never reached the object; title: " << pageTitle(view).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageText(view).contains("before the page"); }, 5000))
        << pageText(view).toStdString();

    // A line typed in a game, handed to the page by the panel.
    const QString text = "say \"hi\" \\ back\\slash\nsecond line 'quoted'";
    QString answer;
    window.sendChatMessage(text, [&](const QString& a) { answer = a; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer == "ok"; }, 5000));
    // The line reached the channel's chat on the service, as the page's own text.
    auto posted = service.requestsTo("/chat/demo");
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].method, "POST");
    EXPECT_EQ(posted[1].target, "/chat/demo?user=demo");
    EXPECT_EQ(posted[1].body(), text.toStdString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pageText(view).contains("second line 'quoted'"); }, 5000))
        << pageText(view).toStdString();

    // A line typed in the page's edit box and sent, then one of another viewer of the channel
    // (markup in the name is left out): each comes through the object once, in order; the
    // game's line above never does.
    view->runJavaScript("document.getElementById('chat-input').value = 'typed <b>&amp; \\'here\\'';"
                        "document.getElementById('chat-send').click();");
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.size() >= 1; }, 10000)) << pageText(view).toStdString();
    ASSERT_EQ(service.post("/chat/demo?user=view%3Cer%3E", "from a viewer"), 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.size() >= 2; }, 10000)) << pageText(view).toStdString();
    QTest::qWait(500);
    ASSERT_EQ(chat.size(), 2);
    EXPECT_EQ(chat[0][0].toString(), "demo");
    EXPECT_EQ(chat[0][1].toString(), "<font color='#ffffff'>typed &lt;b&gt;&amp;amp; &apos;here&apos;</font>");
    EXPECT_EQ(chat[1][0].toString(), "viewer");
    EXPECT_EQ(chat[1][1].toString(), "<font color='#ffffff'>from a viewer</font>");
    posted = service.requestsTo("/chat/demo");
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[2].body(), "typed <b>&amp; 'here'");
    EXPECT_TRUE(pageText(view).contains("typed <b>&amp; 'here'")) << pageText(view).toStdString();
    EXPECT_EQ(pageValue(view, "document.getElementById('chat-input').value"), "") << "the sent line stays in the box";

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

