#pragma once
// The embedded browser view of the main panel and the preferences window: transparent and
// frameless, with a script-visible object published to the page. Programs get the web engine's
// view (the engine starts when the view or its window is first shown); unit tests switch every
// new view to the null one, which loads nothing and records what it was asked.
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

class WebView : public QWidget {
    Q_OBJECT
public:
    using ScriptDone = std::function<void(const QVariant&)>;

    // A new view: the web engine's, or the null one after useNullViews(true).
    static WebView* create(QWidget* parent);
    static void useNullViews(bool on);
    // Empties the engine's HTTP cache (with null views only counts the request).
    static void clearCaches();
    static int nullCacheClears();

    virtual void load(const QUrl& url) = 0;
    virtual void setHtml(const QString& html, const QUrl& baseUrl = QUrl()) = 0;
    virtual QUrl url() const = 0;
    // Runs a script in the page; done gets its result (an invalid value when there is none).
    virtual void runJavaScript(const QString& script, ScriptDone done = ScriptDone()) = 0;
    // Publishes an object to the page's scripts under the name (through the web channel).
    virtual void registerObject(const QString& name, QObject* object) = 0;
    // Withdraws the object published under the name; the page no longer reaches it.
    virtual void deregisterObject(const QString& name) = 0;
    // When on, a clicked link is reported with linkClicked instead of being followed.
    virtual void setDelegateLinks(bool on) = 0;

signals:
    void loadStarted();
    void loadFinished(bool ok);
    void linkClicked(const QUrl& url);
    // The page's address changed (a load, a navigation inside the page, a redirect).
    void urlChanged(const QUrl& url);

protected:
    explicit WebView(QWidget* parent);
};

class NullWebView : public WebView {
    Q_OBJECT
public:
    explicit NullWebView(QWidget* parent);

    void load(const QUrl& url) override;
    void setHtml(const QString& html, const QUrl& baseUrl = QUrl()) override;
    QUrl url() const override { return m_url; }
    void runJavaScript(const QString& script, ScriptDone done = ScriptDone()) override;
    void registerObject(const QString& name, QObject* object) override;
    void deregisterObject(const QString& name) override;
    void setDelegateLinks(bool on) override { m_delegateLinks = on; }

    // What the view was asked.
    const std::vector<QString>& scripts() const { return m_scripts; }
    QObject* registered(const QString& name) const;
    bool delegatesLinks() const { return m_delegateLinks; }
    // Plays the user clicking a link in the page.
    void clickLink(const QUrl& url);

private:
    QUrl m_url;
    std::vector<QString> m_scripts;
    std::vector<std::pair<QString, QObject*>> m_objects;
    bool m_delegateLinks = false;
};
