#pragma once
// The addresses the main panel opens on the service: its two pages, the user guide and the
// recording notice. Every value goes into the query through QUrlQuery, fully percent-encoded, so
// no channel or user name can add or change a query item; the recording notice's per-channel
// host takes the channel name only when it is a plain host label.
#include <QString>
#include <QUrl>

namespace panel_addresses {

// What the page queries carry. The password is in clear here and leaves only encoded in the
// URL; it is never kept beyond building the address.
struct Account {
    QString channel;
    QString userName;
    QString password;
};

QUrl promoPage(const QString& webHost, const Account& account, bool certified);
// base: the SWFAppURL setting; the service's default module when empty.
QUrl applicationPage(const QString& webHost, const QString& base, const Account& account);
QUrl userGuidePage(const QString& webHost);

// The recording notice: add with a title, or remove (no title item).
enum class RecordingAction { Add, Remove };
// An invalid URL when the channel name is not a host label (letters, digits, '-', at most 61
// characters so "x" + name + "x" stays a label).
QUrl recordingNotice(const QString& hostSuffix, const Account& account, RecordingAction action,
                     const QString& title);
bool isHostLabel(const QString& channel);

// The address for a log line: every credential it carries masked (core/text/UrlCredentials.h).
QString maskedForLog(const QUrl& url);

} // namespace panel_addresses
