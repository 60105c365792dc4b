#pragma once
// The web engine behind WebView (kit-internal): a QWebEngineView filling the widget, with a web
// channel on its page for the published objects.
#include "ui/kit/WebView.h"

class QWebChannel;
class QWebEngineView;

class EngineWebView : public WebView {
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
    // The default profile's HTTP cache, which every view of the program shares.
    static void clearCaches();

private:
    QWebEngineView* m_view;
    QWebChannel* m_channel;
};
