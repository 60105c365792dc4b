#pragma once
// The web engine behind WebView (kit-internal). The engine starts when the view or the window it
// belongs to is first shown (a panel's page works while the panel shows another of its views):
// the view then loads the web engine module and puts its page in itself; what the view was asked
// before (pages, scripts, published objects) is handed to the page in the order it was asked.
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

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A call on the page; without one (the module could not be loaded) it answers as failed.
    using Call = std::function<void(web_engine_module::Page*)>;
    // Runs the call on the page, or keeps it for the page while the engine has not started.
    void apply(Call call);
    void startEngine();

    void pageLoadStarted() override { emit loadStarted(); }
    void pageLoadFinished(bool ok) override { emit loadFinished(ok); }
    void pageUrlChanged(const QUrl& url) override { emit urlChanged(url); }
    void pageLinkClicked(const QUrl& url) override { emit linkClicked(url); }

    QWidget* m_owner = nullptr; // the window the view belongs to, until the engine starts
    std::unique_ptr<web_engine_module::Page> m_page;
    std::vector<Call> m_waiting;
    bool m_engineMissing = false;
};
