// The main panel's pieces: the page addresses, the page scripts (run in a script engine with a
// stand-in page), the page script object's publication, the window's tabs.
#include "dialogs/main/MainWindow.h"
#include "dialogs/main/PageScripts.h"
#include "dialogs/main/PanelAddresses.h"
#include "dialogs/main/QtExtObject.h"
#include "ui/kit/Button.h"
#include "ui/kit/WebView.h"

#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using panel_addresses::Account;

TEST(PanelAddressesTest, QueryValuesCannotAddItems)
{
    const Account account{"a&b=c#d", "user name+1", "p&ss"};
    const QUrl page = panel_addresses::applicationPage("127.0.0.1:18080", "", account);
    EXPECT_EQ(page.host(), "127.0.0.1");
    EXPECT_EQ(page.port(), 18080);
    EXPECT_EQ(page.path(), "/strevix/modules/flexui");
    EXPECT_TRUE(page.fragment().isEmpty());
    const QUrlQuery query(page);
    ASSERT_EQ(query.queryItems().size(), 3);
    EXPECT_EQ(query.queryItemValue("channel", QUrl::FullyDecoded), "a&b=c#d");
    EXPECT_EQ(query.queryItemValue("userName", QUrl::FullyDecoded), "user name+1");
    // The password leaves in the service's reversible form, never in clear.
    EXPECT_NE(query.queryItemValue("password", QUrl::FullyDecoded), "p&ss");
    EXPECT_FALSE(page.toString().contains("p&ss"));
}

TEST(PanelAddressesTest, AConfiguredApplicationAddressKeepsItsOwnItemsFirst)
{
    const QUrl page = panel_addresses::applicationPage("h", "http://app.test/ui?skin=dark", Account{"c", "u", "p"});
    EXPECT_EQ(page.host(), "app.test");
    QStringList keys;
    for (const auto& item : QUrlQuery(page).queryItems())
        keys << item.first;
    EXPECT_EQ(keys, QStringList({"skin", "channel", "userName", "password"}));
}

TEST(PanelAddressesTest, ThePromoPageCarriesTheCertification)
{
    EXPECT_EQ(QUrlQuery(panel_addresses::promoPage("h", Account{}, true)).queryItemValue("noncertified"), "false");
    EXPECT_EQ(QUrlQuery(panel_addresses::promoPage("h", Account{}, false)).queryItemValue("noncertified"), "true");
}

TEST(PanelAddressesTest, TheLoggedCopyMasksThePassword)
{
    const QUrl url = panel_addresses::recordingNotice(".svc.test", Account{"demo", "u", "secret"},
                                                      panel_addresses::RecordingAction::Add, "t");
    ASSERT_TRUE(url.isValid());
    const QString logged = panel_addresses::maskedForLog(url);
    EXPECT_TRUE(logged.contains("password=***")) << logged.toStdString();
    EXPECT_FALSE(logged.contains(QUrlQuery(url).queryItemValue("password"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains("channel=demo"));
}

TEST(PanelAddressesTest, OnlyHostLabelsBecomeARecordingHost)
{
    for (const char* good : {"demo", "Demo-2", "a"})
        EXPECT_TRUE(panel_addresses::isHostLabel(good)) << good;
    for (const char* bad : {"", "a.b", "a/b", "a b", "a:1", "a@b", "ä", "x%2e"})
        EXPECT_FALSE(panel_addresses::isHostLabel(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(panel_addresses::isHostLabel(QString(62, 'a')));
}

// Runs a page script in a script engine whose page offers getFlashMovie('Strevix') with a movie
// that keeps the arguments it was called with.
QJSValue runInPage(const QString& script, QJSEngine& engine)
{
    engine.evaluate("var calls = [];"
                    "var movie = { chatSendMessage: function(t) { calls.push(['chat', t]); return 'notloggedin'; },"
                    "  twitterSendMessage: function(t) { calls.push(['twitter', t]); },"
                    "  chatLogin: function(u, p) { calls.push(['login', u, p]); },"
                    "  twitterIsLoggedIn: function() { return true; } };"
                    "function getFlashMovie(name) { return name === 'Strevix' ? movie : undefined; }");
    return engine.evaluate(script);
}

TEST(PageScriptsTest, TextArrivesInThePageUnchanged)
{
    const QString texts[] = {"plain", "say \"hi\"", "back\\slash", "two\nlines\r\n", "it's", "\\\"", "end\\",
                             QString::fromUtf8("sep\u2028arator"), "');alert(1);('", "\");alert(1);(\""};
    for (const QString& text : texts) {
        QJSEngine engine;
        const QJSValue answer = runInPage(page_scripts::sendChatMessage(text), engine);
        ASSERT_FALSE(answer.isError()) << answer.toString().toStdString();
        EXPECT_EQ(answer.toString(), "notloggedin");
        EXPECT_EQ(engine.evaluate("calls.length").toInt(), 1) << text.toStdString();
        EXPECT_EQ(engine.evaluate("calls[0][1]").toString(), text);
        runInPage(page_scripts::sendTwitterMessage(text), engine);
        EXPECT_EQ(engine.evaluate("calls[0][1]").toString(), text);
        QJSEngine login;
        runInPage(page_scripts::chatLogin(text, "p'" + text), login);
        EXPECT_EQ(login.evaluate("calls[0][1]").toString(), text);
        EXPECT_EQ(login.evaluate("calls[0][2]").toString(), "p'" + text);
    }
}

TEST(PageScriptsTest, TheFixedScriptsAnswerBooleans)
{
    QJSEngine engine;
    EXPECT_TRUE(runInPage(page_scripts::kIsFlashAppReady, engine).toBool());
    EXPECT_TRUE(runInPage(page_scripts::kTwitterIsLoggedIn, engine).toBool());
    QJSEngine empty;
    empty.evaluate("function getFlashMovie(name) { return undefined; }");
    EXPECT_FALSE(empty.evaluate(page_scripts::kIsFlashAppReady).toBool());
    EXPECT_FALSE(empty.evaluate(page_scripts::kTwitterIsLoggedIn).toBool());
    // A page still loading has no application: false, no error raised in the page.
    for (const char* script : {page_scripts::kIsFlashAppReady, page_scripts::kTwitterIsLoggedIn}) {
        QJSEngine loading;
        const QJSValue answer = loading.evaluate(script);
        EXPECT_FALSE(answer.isError()) << script << ": " << answer.toString().toStdString();
        EXPECT_FALSE(answer.toBool()) << script;
    }
}

// A view that answers scripts later, like the engine does, or never.
class LateView : public NullWebView {
public:
    LateView() : NullWebView(nullptr) {}
    void runJavaScript(const QString& script, ScriptDone done) override
    {
        last = script;
        pending = std::move(done);
    }
    QString last;
    ScriptDone pending;
};

TEST(PageScriptsTest, EveryCallGetsOneAnswerTheViewsOrTheFailureValue)
{
    LateView view;
    std::vector<QVariant> answers;
    page_scripts::run(&view, "x", QVariant(false), [&](const QVariant& v) { answers.push_back(v); }, 20);
    ASSERT_TRUE(view.pending);
    view.pending(QVariant(true));
    QTest::qWait(60);
    ASSERT_EQ(answers.size(), 1u) << "the bound does not answer a second time";
    EXPECT_TRUE(answers[0].toBool());

    answers.clear();
    page_scripts::run(&view, "y", QVariant(QString("failed")), [&](const QVariant& v) { answers.push_back(v); }, 20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 2000));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].toString(), "failed");
    view.pending(QVariant(QString("late")));
    EXPECT_EQ(answers.size(), 1u) << "a late answer is dropped";
}

TEST(QtExtObjectTest, PublishedOnlyOnTheServicesPages)
{
    WebView::useNullViews(true);
    NullWebView view(nullptr);
    QtExtObject object(nullptr);
    object.attachTo(&view, QUrl("http://127.0.0.1:18080"));
    EXPECT_FALSE(object.isPublished()) << "a blank view gets no object";
    view.load(QUrl("http://127.0.0.1:18080/strevix/modules/flexui?channel=a"));
    EXPECT_TRUE(object.isPublished());
    EXPECT_EQ(view.registered("QtExtObject"), &object);
    view.load(QUrl("http://127.0.0.1:18080/other"));
    EXPECT_EQ(view.registered("QtExtObject"), &object) << "another page of the service keeps it";
    for (const char* elsewhere : {"http://127.0.0.1:18081/", "https://127.0.0.1:18080/", "http://evil.test/",
                                  "http://127.0.0.1.evil.test:18080/"}) {
        view.load(QUrl("http://127.0.0.1:18080/"));
        view.load(QUrl(elsewhere));
        EXPECT_FALSE(object.isPublished()) << elsewhere;
        EXPECT_EQ(view.registered("QtExtObject"), nullptr) << elsewhere;
    }
}

TEST(QtExtObjectTest, TheTwoLinkNamesSendTheSameLink)
{
    QtExtObject object(nullptr);
    QSignalSpy links(&object, &QtExtObject::OpenLinkInFlash);
    QSignalSpy chat(&object, &QtExtObject::SendChatMessage);
    object.Strevix_LinkClicked("http://a.test/x?y=\"z\"");
    object.StrevixLinkClicked("http://a.test/x?y=\"z\"");
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0][0].toUrl(), links[1][0].toUrl());
    object.Strevix_SendChatMessage("me", "a \"quoted\"\\line\n");
    ASSERT_EQ(chat.size(), 1);
    EXPECT_EQ(chat[0][1].toString(), "a \"quoted\"\\line\n");
}

TEST(MainWindowTest, TabsSwitchTheirWidgetSets)
{
    WebView::useNullViews(true);
    MainWindow window(nullptr, QUrl("http://127.0.0.1:18080"));
    auto* view = static_cast<NullWebView*>(window.mainView());
    window.setCurrentTab(MainWindow::PromoteTab);
    EXPECT_EQ(window.currentTab(), MainWindow::PromoteTab);
    for (QWidget* w : window.tabWidgets(MainWindow::BroadcastTab))
        EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(view->isVisible()) << "a hidden window changes no visibility";
    window.show();
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(window.adView()->isVisible());
    window.setCurrentTab(MainWindow::BroadcastTab);
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(window.adView()->isVisible());
    EXPECT_TRUE(window.goLiveButton()->isVisible());
    // The separate windows follow a move by the same delta.
    const QPoint before = window.adView()->pos();
    window.move(window.pos() + QPoint(30, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.adView()->pos(), before + QPoint(30, 20));
    EXPECT_EQ(window.adView()->size(), QSize(340, 59));
}

} // namespace
