#include "ui/kit/WebView.h"

#include "ui/kit/EngineWebView.h"


namespace {
bool g_nullViews = false;
int g_nullCacheClears = 0;
} // namespace

WebView::WebView(QWidget* parent) : QWidget(parent)
{
    setStyleSheet("WebView {border: none;background-color: transparent;color: #D0D0D0;}");
    setAttribute(Qt::WA_TranslucentBackground);
}

WebView* WebView::create(QWidget* parent)
{
    if (g_nullViews)
        return new NullWebView(parent);
    return new EngineWebView(parent);
}

void WebView::useNullViews(bool on)
{
    g_nullViews = on;
}

void WebView::clearCaches()
{
    if (g_nullViews)
        ++g_nullCacheClears;
    else
        EngineWebView::clearCaches();
}

int WebView::nullCacheClears()
{
    return g_nullCacheClears;
}

NullWebView::NullWebView(QWidget* parent) : WebView(parent) {}

void NullWebView::load(const QUrl& url)
{
    m_url = url;
    emit urlChanged(url);
    emit loadStarted();
    emit loadFinished(true);
}

void NullWebView::setHtml(const QString&, const QUrl& baseUrl)
{
    load(baseUrl);
}

void NullWebView::runJavaScript(const QString& script, ScriptDone done)
{
    m_scripts.push_back(script);
    if (done)
        done(QVariant());
}

void NullWebView::registerObject(const QString& name, QObject* object)
{
    m_objects.emplace_back(name, object);
}

void NullWebView::deregisterObject(const QString& name)
{
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        if (it->first == name)
            it = m_objects.erase(it);
        else
            ++it;
    }
}

QObject* NullWebView::registered(const QString& name) const
{
    for (const auto& [key, object] : m_objects)
        if (key == name)
            return object;
    return nullptr;
}

void NullWebView::clickLink(const QUrl& url)
{
    if (m_delegateLinks)
        emit linkClicked(url);
    else
        load(url);
}
