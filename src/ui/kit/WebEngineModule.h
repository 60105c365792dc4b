#pragma once
// What the kit's web view and the web engine module (bin/strevix_web_engine.so) agree on. The
// module holds the one piece of the program that links the web engine; the kit loads it when the
// first page is shown, so that neither the engine's libraries nor its start-up stand between the
// program's start and its first window. Only Qt and standard types cross: the module links no code
// of the house.
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

#include <functional>

class QObject;
class QWidget;

namespace web_engine_module {

// The file name, in the program's folder.
inline constexpr const char* kFileName = "strevix_web_engine.so";
// The entry point the module exports (extern "C"), of type EntryFunction.
inline constexpr const char* kEntryName = "strevixWebEngineEntry";

// What a page tells its view.
class Listener {
public:
    virtual void pageLoadStarted() = 0;
    virtual void pageLoadFinished(bool ok) = 0;
    virtual void pageUrlChanged(const QUrl& url) = 0;
    // A clicked link while links are delegated (reported from the event loop).
    virtual void pageLinkClicked(const QUrl& url) = 0;
    // The hidden page went to rest (state: "frozen" or "discarded") or was woken ("active").
    virtual void pageRestChanged(const char* state) = 0;

protected:
    ~Listener() = default;
};

// A page shown by the engine in a widget that fills its view: a child of the view, deleted with the
// page.
class Page {
public:
    virtual ~Page() = default;
    virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void setHtml(const QString& html, const QUrl& baseUrl) = 0;
    virtual QUrl url() const = 0;
    // done, when set, gets the script's result (an invalid value when there is none).
    virtual void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) = 0;
    virtual void registerObject(const QString& name, QObject* object) = 0;
    virtual void deregisterObject(const QString& name) = 0;
    virtual void setDelegateLinks(bool on) = 0;
    // Once the page has been hidden for restDelayMs it is frozen, and after as long again
    // discarded with its renderer's memory (unless the engine wants it active: loading, playing
    // sound); it is woken when shown again or asked to load or run a script (a discarded one
    // loads anew). Negative: it never rests.
    virtual void setRestDelay(int restDelayMs) = 0;
    // True while it rests.
    virtual bool resting() const = 0;
};

struct Entry {
    // A page in a new child widget of view; a problem that leaves it working in part is described
    // in problem (empty when there is none), for the log.
    Page* (*createPage)(QWidget* view, Listener* listener, QString* problem);
    // Empties the HTTP cache that every page of the program shares.
    void (*clearCaches)();
};
using EntryFunction = const Entry* (*)();

} // namespace web_engine_module
