#include "dialogs/main/PanelAddresses.h"

#include "core/text/Base64Xml.h"
#include "core/text/UrlCredentials.h"

#include <QUrlQuery>

namespace panel_addresses {
namespace {

constexpr char kPasswordItem[] = "password";

QString encodedPassword(const QString& password)
{
    return QString::fromStdString(encodeBase64Xml(password.toStdString()));
}

// Every value is encoded in full: '&', '#', '+', '=' and the blank all arrive as themselves.
void addItem(QUrlQuery& query, const QString& key, const QString& value)
{
    query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
}

QUrlQuery accountQuery(const Account& account)
{
    QUrlQuery query;
    addItem(query, "channel", account.channel);
    addItem(query, "userName", account.userName);
    addItem(query, kPasswordItem, encodedPassword(account.password));
    return query;
}

QUrl withQuery(QUrl url, const QUrlQuery& query)
{
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

} // namespace

QUrl promoPage(const QString& webHost, const Account& account, bool certified)
{
    QUrlQuery query = accountQuery(account);
    addItem(query, "noncertified", certified ? "false" : "true");
    return withQuery(QUrl("http://" + webHost + "/strevix/modules/promo"), query);
}

QUrl applicationPage(const QString& webHost, const QString& base, const Account& account)
{
    const QUrl url(base.isEmpty() ? "http://" + webHost + "/strevix/modules/flexui" : base);
    // Items the configured address carries already stay in front of the account's.
    QUrlQuery query(url.query(QUrl::FullyEncoded));
    const QUrlQuery mine = accountQuery(account);
    for (const auto& item : mine.queryItems(QUrl::FullyEncoded))
        query.addQueryItem(item.first, item.second);
    return withQuery(url, query);
}

QUrl userGuidePage(const QString& webHost)
{
    QUrl url("http://" + webHost + "/userguide/");
    QUrlQuery query;
    addItem(query, "title", "Strevix_Release");
    url.setQuery(query);
    url.setFragment("Certified_Devices");
    return url;
}

bool isHostLabel(const QString& channel)
{
    if (channel.isEmpty() || channel.size() > 61)
        return false;
    for (QChar c : channel) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

QUrl recordingNotice(const QString& hostSuffix, const Account& account, RecordingAction action,
                     const QString& title)
{
    if (!isHostLabel(account.channel))
        return QUrl();
    QUrl url("http://x" + account.channel + "x" + hostSuffix + "/recordingService", QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    QUrlQuery query;
    addItem(query, "channel", account.channel);
    addItem(query, "username", account.userName);
    addItem(query, kPasswordItem, encodedPassword(account.password));
    if (action == RecordingAction::Add) {
        addItem(query, "action", "add");
        addItem(query, "title", title);
    } else {
        addItem(query, "action", "remove");
    }
    return withQuery(url, query);
}

QString maskedForLog(const QUrl& url)
{
    return QString::fromStdString(maskUrlCredentials(url.toString(QUrl::FullyEncoded).toStdString()));
}

} // namespace panel_addresses
