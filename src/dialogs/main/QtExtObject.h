#pragma once
// The object the service's application page calls as "QtExtObject": a chat line written in the
// page, the result of its Twitter login, a link clicked inside the page. Each call becomes a Qt
// signal. The object is published only while the view shows a page of the service (its scheme,
// host and port equal the configured ones) and withdrawn as soon as the view goes elsewhere.
#include <QObject>
#include <QString>
#include <QUrl>

class WebView;

class QtExtObject : public QObject {
    Q_OBJECT
public:
    static constexpr char kName[] = "QtExtObject";

    explicit QtExtObject(QObject* parent);

    // Follows the view's address from now on; serviceOrigin is e.g. "http://127.0.0.1:18080".
    void attachTo(WebView* view, const QUrl& serviceOrigin);
    bool isPublished() const { return m_published; }
    // Whether url belongs to the origin (scheme, host and port; the default port when none).
    static bool sameOrigin(const QUrl& url, const QUrl& origin);

signals:
    void SendChatMessage(const QString& user_name, const QString& message);
    void TwitterLogin(const QString& res);
    void OpenLinkInFlash(const QUrl& link);

public slots:
    void Strevix_SendChatMessage(const QString& user_name, const QString& message);
    void Strevix_LinkClicked(const QString& link);
    void StrevixLinkClicked(const QString& link);
    void Strevix_LoginResult(const QString& res);
    void attachObject();

private:
    void followUrl(const QUrl& url);

    WebView* m_view = nullptr;
    QUrl m_origin;
    bool m_published = false;
};
