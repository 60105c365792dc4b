#include "dialogs/main/PageScripts.h"

#include "ui/kit/WebView.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace page_scripts {

QString quoted(const QString& text, QChar quote)
{
    QString out;
    out.reserve(text.size() + 8);
    out += quote;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case 0x2028: out += QLatin1String("\\u2028"); break;
        case 0x2029: out += QLatin1String("\\u2029"); break;
        default: out += c; break;
        }
    }
    out += quote;
    return out;
}

QString sendChatMessage(const QString& text)
{
    return "var app = getFlashMovie('Strevix');app.chatSendMessage(" + quoted(text, '"') + ");";
}

QString sendTwitterMessage(const QString& text)
{
    return "var app = getFlashMovie('Strevix');app.twitterSendMessage(" + quoted(text, '"') + ");";
}

QString chatLogin(const QString& userName, const QString& password)
{
    return "var app = getFlashMovie('Strevix');app.chatLogin(" + quoted(userName, '\'') + ", " +
           quoted(password, '\'') + ");";
}

QString switchToView(int view)
{
    return QString("switchToView(%1)").arg(view);
}

void run(WebView* view, const QString& script, const QVariant& failure, std::function<void(const QVariant&)> done,
         int boundMs)
{
    struct Pending {
        std::function<void(const QVariant&)> done;
        bool answered = false;
        void answer(const QVariant& value)
        {
            if (answered)
                return;
            answered = true;
            if (done)
                done(value);
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    if (!view) {
        pending->answer(failure);
        return;
    }
    QTimer::singleShot(boundMs, view, [pending, failure] { pending->answer(failure); });
    // A view deleted before the bound cannot run the timer: its destruction answers.
    QObject::connect(view, &QObject::destroyed, [pending, failure] { pending->answer(failure); });
    view->runJavaScript(script, [pending, failure](const QVariant& result) {
        pending->answer(result.isValid() ? result : failure);
    });
}

} // namespace page_scripts
