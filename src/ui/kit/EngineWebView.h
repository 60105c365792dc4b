#pragma once
// The web engine behind WebView (kit-internal). The engine starts when the view or the window it
// belongs to is first shown (a panel's page works while the panel shows another of its views):
// the view then loads the web engine module and puts its page in itself; what the view was asked
// before (pages, scripts, published objects) is handed to the page in the order it was asked.
// Starting an engine holds the GUI thread for a long while (the module, then each page), so the
// starts are queued and made one step a turn of the event loop, after what is already waiting
// there (a termination signal, a close): a view whose window went meanwhile is not started, and
// a view that is its own window shows once its page is in it.
#include "ui/kit/WebEngineModule.h"
#include "ui/kit/WebView.h"

#include <memory>
#include <vector>

class EngineWebView : public WebView, private web_engine_module::Listener {
    Q_OBJECT
public:
    explicit EngineWebView(QWidget* parent);
    ~EngineWebView() override;

    void load(const QUrl& url) override;
    void setHtml(const QString& html, const QUrl& baseUrl = QUrl()) override;
    QUrl url() const override;
    void runJavaScript(const QString& script, ScriptDone done = ScriptDone()) override;
    void registerObject(const QString& name, QObject* object) override;
    void deregisterObject(const QString& name) override;
    void setDelegateLinks(bool on) override;
    void setVisible(bool visible) override;
    // The default profile's HTTP cache, which every view of the program shares.
    static void clearCaches();
    // How long a hidden view's page waits before it is frozen, and then before it is discarded
    // with its share of the renderer's memory; shown again or asked to load or run a script, it
    // is woken (a discarded page loads anew). Negative: never. Pages made from now on take it.
    static void setRestDelay(int ms);
    // True while the view's page rests.
    bool resting() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class EngineStartQueue;
    // A call on the page; without one (the module could not be loaded) it answers as failed.
    using Call = std::function<void(web_engine_module::Page*)>;
    // Runs the call on the page, or keeps it for the page while the engine has not started.
    void apply(Call call);
    // Queues the engine's start (once); startQueued makes it when the view is still wanted.
    void queueStart();
    bool startWanted() const;
    void startQueued();
    void startEngine();

    void pageLoadStarted() override { emit loadStarted(); }
    void pageLoadFinished(bool ok) override { emit loadFinished(ok); }
    void pageUrlChanged(const QUrl& url) override { emit urlChanged(url); }
    void pageLinkClicked(const QUrl& url) override { emit linkClicked(url); }
    void pageRestChanged(const char* state) override;

    QWidget* m_owner = nullptr; // the window the view belongs to, until the engine starts
    std::unique_ptr<web_engine_module::Page> m_page;
    std::vector<Call> m_waiting;
    bool m_engineMissing = false;
    bool m_queued = false;
    bool m_showWanted = false; // shown while its engine had not started
};
