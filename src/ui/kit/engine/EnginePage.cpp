// The web engine's side of the kit's web view: a QWebEngineView filling the view, with a web
// channel on its page for the published objects.
#include "ui/kit/WebEngineModule.h"

#include <QtWebChannel/QWebChannel>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QVBoxLayout>

namespace {

using web_engine_module::Listener;

// A page that hands clicked links to its view when asked to.
class DelegatingPage : public QWebEnginePage {
public:
    DelegatingPage(Listener* listener, QObject* parent) : QWebEnginePage(parent), m_listener(listener) {}
    bool delegateLinks = false;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (delegateLinks && type == NavigationTypeLinkClicked) {
            Listener* listener = m_listener;
            QMetaObject::invokeMethod(this, [listener, url] { listener->pageLinkClicked(url); }, Qt::QueuedConnection);
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

private:
    Listener* m_listener;
};

class EnginePage : public web_engine_module::Page {
public:
    EnginePage(QWidget* view, Listener* listener, QString* problem) : m_view(new QWebEngineView(view))
    {
        m_page = new DelegatingPage(listener, m_view);
        m_page->setBackgroundColor(Qt::transparent);
        m_view->setPage(m_page);
        // The service's pages need their scripts; nothing else runs: no plug-ins, no windows opened
        // by a script (the engine has no Java at all).
        QWebEngineSettings* settings = m_page->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        m_channel = new QWebChannel(m_page);
        m_page->setWebChannel(m_channel);
        // Every page gets the web channel's script, through which it reaches the objects the view
        // publishes (none until its owner publishes one).
        QFile source(":/qtwebchannel/qwebchannel.js");
        if (source.open(QIODevice::ReadOnly)) {
            QWebEngineScript script;
            script.setName("qwebchannel");
            script.setSourceCode(QString::fromUtf8(source.readAll()));
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setWorldId(QWebEngineScript::MainWorld);
            m_page->scripts().insert(script);
        } else if (problem) {
            *problem = "the web channel's script is missing; pages cannot reach published objects";
        }
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
        QObject::connect(m_view, &QWebEngineView::loadStarted, m_view, [listener] { listener->pageLoadStarted(); });
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view,
                         [listener](bool ok) { listener->pageLoadFinished(ok); });
        QObject::connect(m_view, &QWebEngineView::urlChanged, m_view,
                         [listener](const QUrl& url) { listener->pageUrlChanged(url); });
        m_restTimer = new QTimer(m_view);
        m_restTimer->setSingleShot(true);
        QObject::connect(m_restTimer, &QTimer::timeout, m_view, [this] { rest(); });
        QObject::connect(m_page, &QWebEnginePage::lifecycleStateChanged, m_view,
                         [listener](QWebEnginePage::LifecycleState state) {
                             listener->pageRestChanged(state == QWebEnginePage::LifecycleState::Frozen ? "frozen"
                                                       : state == QWebEnginePage::LifecycleState::Discarded
                                                           ? "discarded"
                                                           : "active");
                         });
        QObject::connect(m_page, &QWebEnginePage::visibleChanged, m_view, [this](bool visible) {
            if (visible)
                wake();
            else if (m_restDelayMs >= 0)
                m_restTimer->start(m_restDelayMs);
        });
    }

    ~EnginePage() override { delete m_view; }

    QWidget* widget() override { return m_view; }
    void load(const QUrl& url) override
    {
        wakeForWork();
        m_view->load(url);
    }
    void setHtml(const QString& html, const QUrl& baseUrl) override
    {
        wakeForWork();
        m_view->setHtml(html, baseUrl);
    }
    QUrl url() const override { return m_view->url(); }

    void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) override
    {
        wakeForWork();
        if (done)
            m_page->runJavaScript(script, [done](const QVariant& result) { done(result); });
        else
            m_page->runJavaScript(script);
    }

    void registerObject(const QString& name, QObject* object) override { m_channel->registerObject(name, object); }

    void deregisterObject(const QString& name) override
    {
        const auto objects = m_channel->registeredObjects();
        auto it = objects.find(name);
        if (it != objects.end())
            m_channel->deregisterObject(it.value());
    }

    void setDelegateLinks(bool on) override { m_page->delegateLinks = on; }

    void setRestDelay(int restDelayMs) override
    {
        m_restDelayMs = restDelayMs;
        if (restDelayMs < 0) {
            m_restTimer->stop();
            wake();
        } else if (!m_page->isVisible() && !resting()) {
            m_restTimer->start(restDelayMs);
        }
    }

    bool resting() const override { return m_page->lifecycleState() != QWebEnginePage::LifecycleState::Active; }

private:
    // Still hidden: frozen, and after a second delay discarded. A page the engine wants active
    // (loading, playing sound) is asked again after the delay. The engine keeps a page with a
    // web channel frozen, never discarded: the program's pages get their channel and its
    // objects again when they load anew, and they are discarded all the same.
    void rest()
    {
        using State = QWebEnginePage::LifecycleState;
        if (m_page->isVisible() || m_restDelayMs < 0)
            return;
        const State recommended = m_page->recommendedState();
        const State now = m_page->lifecycleState();
        if (recommended == State::Active || now == State::Discarded) {
            if (now != State::Discarded)
                m_restTimer->start(m_restDelayMs);
            return;
        }
        if (now == State::Active && recommended == State::Frozen) {
            m_page->setLifecycleState(State::Frozen);
            m_restTimer->start(m_restDelayMs);
            return;
        }
        m_page->setLifecycleState(State::Discarded);
    }

    // A resting page loads and runs nothing: asked to, it is woken (and, still hidden, rests
    // again later).
    void wakeForWork()
    {
        if (!resting())
            return;
        wake();
        if (m_restDelayMs >= 0 && !m_page->isVisible())
            m_restTimer->start(m_restDelayMs);
    }

    void wake()
    {
        m_restTimer->stop();
        if (resting())
            m_page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    }


    QWebEngineView* m_view;
    DelegatingPage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    QTimer* m_restTimer = nullptr;
    int m_restDelayMs = -1;
};

web_engine_module::Page* createPage(QWidget* view, Listener* listener, QString* problem)
{
    return new EnginePage(view, listener, problem);
}

void clearCaches()
{
    QWebEngineProfile::defaultProfile()->clearHttpCache();
}

constexpr web_engine_module::Entry kEntry{&createPage, &clearCaches};

} // namespace

extern "C" Q_DECL_EXPORT const web_engine_module::Entry* strevixWebEngineEntry()
{
    return &kEntry;
}
