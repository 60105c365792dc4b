#include "ui/kit/EngineWebView.h"

#include "core/Log.h"

#include <QtWebChannel/QWebChannel>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtCore/QFile>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QVBoxLayout>

#include <unistd.h>

namespace {

// A page that hands clicked links to its view when asked to.
class DelegatingPage : public QWebEnginePage {
public:
    DelegatingPage(WebView* owner, QObject* parent) : QWebEnginePage(parent), m_owner(owner) {}
    bool delegateLinks = false;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (delegateLinks && type == NavigationTypeLinkClicked) {
            QMetaObject::invokeMethod(m_owner, "linkClicked", Qt::QueuedConnection, Q_ARG(QUrl, url));
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

private:
    WebView* m_owner;
};

// The engine's sandbox cannot run as root; for this process only, it is switched off then.
void allowRunningAsRoot()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        log("WebView: running as root, the web engine's sandbox is off for this process");
    }
}

} // namespace

EngineWebView::EngineWebView(QWidget* parent) : WebView(parent), m_view(nullptr), m_channel(nullptr)
{
    allowRunningAsRoot();
    m_view = new QWebEngineView(this);
    auto* page = new DelegatingPage(this, m_view);
    page->setBackgroundColor(Qt::transparent);
    m_view->setPage(page);
    // The service's pages need their scripts; nothing else runs: no plug-ins, no windows opened
    // by a script (the engine has no Java at all).
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    m_channel = new QWebChannel(page);
    page->setWebChannel(m_channel);
    // Every page gets the web channel's script, through which it reaches the objects the view
    // publishes (none until its owner publishes one).
    QFile source(":/qtwebchannel/qwebchannel.js");
    if (source.open(QIODevice::ReadOnly)) {
        QWebEngineScript script;
        script.setName("qwebchannel");
        script.setSourceCode(QString::fromUtf8(source.readAll()));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        page->scripts().insert(script);
    } else {
        log("WebView: the web channel's script is missing; pages cannot reach published objects");
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view, &QWebEngineView::loadStarted, this, &WebView::loadStarted);
    connect(m_view, &QWebEngineView::loadFinished, this, &WebView::loadFinished);
    connect(m_view, &QWebEngineView::urlChanged, this, &WebView::urlChanged);
}

EngineWebView::~EngineWebView() = default;

void EngineWebView::load(const QUrl& url)
{
    m_view->load(url);
}

void EngineWebView::setHtml(const QString& html, const QUrl& baseUrl)
{
    m_view->setHtml(html, baseUrl);
}

QUrl EngineWebView::url() const
{
    return m_view->url();
}

void EngineWebView::runJavaScript(const QString& script, ScriptDone done)
{
    if (done)
        m_view->page()->runJavaScript(script, [done](const QVariant& result) { done(result); });
    else
        m_view->page()->runJavaScript(script);
}

void EngineWebView::registerObject(const QString& name, QObject* object)
{
    m_channel->registerObject(name, object);
}

void EngineWebView::deregisterObject(const QString& name)
{
    const auto objects = m_channel->registeredObjects();
    auto it = objects.find(name);
    if (it != objects.end())
        m_channel->deregisterObject(it.value());
}

void EngineWebView::setDelegateLinks(bool on)
{
    static_cast<DelegatingPage*>(m_view->page())->delegateLinks = on;
}

void EngineWebView::clearCaches()
{
    QWebEngineProfile::defaultProfile()->clearHttpCache();
    log("EngineWebView: the browser cache is cleared");
}
