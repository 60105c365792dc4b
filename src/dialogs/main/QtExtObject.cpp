#include "dialogs/main/QtExtObject.h"

#include "core/Log.h"
#include "ui/kit/WebView.h"

QtExtObject::QtExtObject(QObject* parent) : QObject(parent) {}

bool QtExtObject::sameOrigin(const QUrl& url, const QUrl& origin)
{
    if (!url.isValid() || !origin.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == "https" ? 443 : 80;
    return scheme == origin.scheme().toLower() && url.host().compare(origin.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort) == origin.port(defaultPort);
}

void QtExtObject::attachTo(WebView* view, const QUrl& serviceOrigin)
{
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    m_view = view;
    m_origin = serviceOrigin;
    m_published = false;
    if (!view)
        return;
    connect(view, &WebView::urlChanged, this, &QtExtObject::followUrl);
    connect(view, &QObject::destroyed, this, [this] {
        m_view = nullptr;
        m_published = false;
    });
    followUrl(view->url());
}

void QtExtObject::attachObject()
{
    if (m_view && !m_published) {
        m_view->registerObject(kName, this);
        m_published = true;
    }
}

void QtExtObject::followUrl(const QUrl& url)
{
    if (!m_view)
        return;
    if (sameOrigin(url, m_origin)) {
        attachObject();
    } else if (m_published) {
        m_view->deregisterObject(kName);
        m_published = false;
        log("QtExtObject withdrawn: the page left the service");
    }
}

void QtExtObject::Strevix_SendChatMessage(const QString& user_name, const QString& message)
{
    emit SendChatMessage(user_name, message);
}

void QtExtObject::Strevix_LinkClicked(const QString& link)
{
    emit OpenLinkInFlash(QUrl(link));
}

void QtExtObject::StrevixLinkClicked(const QString& link)
{
    emit OpenLinkInFlash(QUrl(link));
}

void QtExtObject::Strevix_LoginResult(const QString& res)
{
    emit TwitterLogin(res);
}
