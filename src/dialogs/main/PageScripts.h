#pragma once
// The scripts the main panel runs in the service's application page, and their bounded answers.
// The web engine answers a script later, on the GUI thread; every call here gets exactly one
// answer: the page's, or the given failure value when none came within the bound (the page was
// gone, busy or had no such function).
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class WebView;

namespace page_scripts {

// Text for a double-quoted / single-quoted script string: backslash, both quotes and the line
// breaks escaped, so the page receives the text unchanged as one argument.
QString quoted(const QString& text, QChar quote);

QString sendChatMessage(const QString& text);
QString sendTwitterMessage(const QString& text);
QString chatLogin(const QString& userName, const QString& password);
// The two questions the panel asks on its own (at a tab's show, on a timer) answer false on a
// page still loading, which has no application yet, instead of raising an error in it.
inline constexpr char kTwitterIsLoggedIn[] =
    "var app = typeof getFlashMovie == 'function' ? getFlashMovie('Strevix') : undefined;"
    "app != undefined && app.twitterIsLoggedIn();";
inline constexpr char kIsFlashAppReady[] =
    "var app = typeof getFlashMovie == 'function' ? getFlashMovie('Strevix') : undefined;app != undefined;";
QString switchToView(int view);

// The default bound of a script's answer.
inline constexpr int kAnswerBoundMs = 2000;

// Runs script in view; done runs once, with the page's answer or with failure after boundMs.
// A view that goes away before answering also answers failure (when the bound runs out).
void run(WebView* view, const QString& script, const QVariant& failure, std::function<void(const QVariant&)> done,
         int boundMs = kAnswerBoundMs);

} // namespace page_scripts
