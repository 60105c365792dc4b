#include "ui/kit/EngineWebView.h"

#include "core/Log.h"
#include "os/OpenFilesLimit.h"
#include "ui/kit/WindowShape.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibrary>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QOpenGLContext>
#include <QtGui/QSurfaceFormat>

#include <deque>
#include <unistd.h>
#include <vector>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

using web_engine_module::Entry;

// The engine's sandbox cannot run as root; for this process only, it is switched off then.
void allowRunningAsRoot()
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        log("WebView: running as root, the web engine's sandbox is off for this process");
    }
}

// The engine draws its pages with OpenGL contexts that share with one the application holds. Linked
// into the program it makes that context as the application starts; loaded later, it finds the
// one made here. Drawing in software, it still looks for that context (without one its start
// waits forever) but never draws with it: it is left unmade.
void provideShareContext(bool make)
{
    if (qt_gl_global_share_context())
        return;
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (make && !context->create())
        log("WebView: no OpenGL context for the web engine to share; it draws without one");
    qt_gl_set_global_share_context(context);
    qAddPostRoutine([] {
        QOpenGLContext* shared = qt_gl_global_share_context();
        qt_gl_set_global_share_context(nullptr);
        delete shared;
    });
}

// The engine composites its pages in software and the view shows them as pictures; OpenGL is
// kept out of the process, whose contexts the processor would draw (the software rasterizer and
// its code generator resident beside the show). The toolkit reads which OpenGL it offers once,
// when first asked: asked here with none named, before the engine asks; the name goes again at
// once, so that nothing the program starts inherits it. What the user set stays as set.
void drawPagesInSoftware()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu")) {
        flags += flags.isEmpty() ? "--disable-gpu" : " --disable-gpu";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        QOpenGLContext::supportsThreadedOpenGL();
        qunsetenv("QT_XCB_GL_INTEGRATION");
        // With no OpenGL integration the engine finds neither GLX nor EGL and says so as it
        // starts, a warning of what was chosen here: a line of the log, not of the terminal.
        expectQtWarning(QStringLiteral("No suitable graphics backend found"));
    }
    log("WebView: the display has no direct rendering; pages are drawn in software, without OpenGL");
}

// The program's pages share one renderer process (the engine's default gives each site its own,
// each with its own copy of the engine's renderer heap). Without the sandbox (as root) the
// renderer is started straight from the program: the zygote processes are there to start
// sandboxed renderers, two more processes for the one renderer. Flags the user set stay as set.
void shareOneRenderer()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::vector<const char*> wanted{"--renderer-process-limit=1", "--process-per-site"};
    if (!qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") || flags.contains("--no-sandbox"))
        wanted.push_back("--no-zygote");
    for (const char* flag : wanted) {
        const QByteArray name = QByteArray(flag).split('=').front();
        if (!flags.contains(name))
            flags += flags.isEmpty() ? QByteArray(flag) : " " + QByteArray(flag);
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// How long a hidden page waits before it rests.
int restDelayMs = 10000;

// Set once the module was asked for, loaded or not.
bool moduleLoaded = false;

// The module beside the program, or in the build's program folder for the tests' programs.
const Entry* loadModule()
{
    static const Entry* entry = [] () -> const Entry* {
        moduleLoaded = true;
        // Short of descriptors the engine aborts the whole process (on air, as the show opens
        // its own): below a show's need it is not started, and the program goes on without pages.
        if (const os::OpenFilesLimit files = os::openFilesLimit(); !os::allows(files, os::kShowOpenFiles)) {
            log(QString("WebView: the open-files limit is %1, the web engine needs %2; it is not started and no page "
                        "is shown")
                    .arg(files.soft)
                    .arg(os::kShowOpenFiles));
            return nullptr;
        }
        allowRunningAsRoot();
        shareOneRenderer();
        const bool direct = displayRendersDirectly();
        if (!direct)
            drawPagesInSoftware();
        provideShareContext(direct);
        QString error;
        for (const QString& folder : {QCoreApplication::applicationDirPath(), QStringLiteral(STREVIX_PROGRAM_FOLDER)}) {
            QLibrary library(folder + "/" + web_engine_module::kFileName);
            if (library.load()) {
                if (auto entryFunction = reinterpret_cast<web_engine_module::EntryFunction>(
                        library.resolve(web_engine_module::kEntryName)))
                    return entryFunction();
                error = library.errorString();
                break;
            }
            if (error.isEmpty())
                error = library.errorString();
        }
        log("WebView: the web engine module cannot be loaded (" + error + "); no page is shown");
        return nullptr;
    }();
    return entry;
}

} // namespace

// The engine starts waiting on the GUI thread, one step each time the timer fires: a zero timer
// fires after the loop has read its sockets (a termination signal's too) and posted events, so
// what came meanwhile is handled before the next step holds the thread. The first step loads the
// module, each next one makes one view's page.
class EngineStartQueue {
public:
    static EngineStartQueue& instance()
    {
        static EngineStartQueue queue;
        return queue;
    }
    void add(EngineWebView* view)
    {
        m_views.emplace_back(view);
        timer()->start();
    }

private:
    // The application's child: it goes with the application, and a next one makes its own.
    QTimer* timer()
    {
        if (!m_timer) {
            m_timer = new QTimer(QCoreApplication::instance());
            m_timer->setSingleShot(true);
            m_timer->setInterval(0);
            QObject::connect(m_timer, &QTimer::timeout, [this] { step(); });
        }
        return m_timer;
    }
    void step()
    {
        while (!m_views.empty() && !m_views.front())
            m_views.pop_front();
        if (m_views.empty())
            return;
        const QPointer<EngineWebView> view = m_views.front();
        if (!view->startWanted()) {
            // Its window went meanwhile (an exit among others): nothing is loaded for it.
            m_views.pop_front();
            view->m_queued = false;
        } else if (!moduleLoaded) {
            loadModule();
        } else {
            m_views.pop_front();
            view->startQueued();
        }
        if (!m_views.empty())
            timer()->start();
    }

    std::deque<QPointer<EngineWebView>> m_views;
    QPointer<QTimer> m_timer;
};

EngineWebView::EngineWebView(QWidget* parent) : WebView(parent)
{
    if (parent) {
        m_owner = parent->window();
        m_owner->installEventFilter(this);
    }
}

EngineWebView::~EngineWebView()
{
    // The page goes while the view can still hear it.
    m_page.reset();
}

void EngineWebView::apply(Call call)
{
    if (m_page || m_engineMissing)
        call(m_page.get());
    else
        m_waiting.push_back(std::move(call));
}

void EngineWebView::setVisible(bool visible)
{
    // The engine's widget goes in before the view's window is made (added to a window that exists
    // already, it makes that window anew): a view shown before its engine started shows with its
    // page.
    if (visible && !m_page && !m_engineMissing) {
        m_showWanted = true;
        queueStart();
        return;
    }
    m_showWanted = false;
    WebView::setVisible(visible);
}

void EngineWebView::showEvent(QShowEvent* event)
{
    // Shown with the window it is part of, without being asked itself.
    queueStart();
    WebView::showEvent(event);
}

bool EngineWebView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_owner && event->type() == QEvent::Show)
        queueStart();
    return WebView::eventFilter(watched, event);
}

void EngineWebView::queueStart()
{
    if (m_page || m_engineMissing || m_queued)
        return;
    m_queued = true;
    EngineStartQueue::instance().add(this);
}

bool EngineWebView::startWanted() const
{
    // The window it belongs to is up (its page works while that window shows another of its
    // views), or, with none, it is to be shown itself. A view whose window closed meanwhile
    // starts at that window's next show.
    const QWidget* parent = parentWidget();
    return parent ? parent->window()->isVisible() : m_showWanted || isVisible();
}

void EngineWebView::startQueued()
{
    m_queued = false;
    if (!startWanted())
        return;
    startEngine();
    if (m_showWanted) {
        m_showWanted = false;
        WebView::setVisible(true);
    }
}

void EngineWebView::startEngine()
{
    if (m_page || m_engineMissing)
        return;
    if (m_owner) {
        m_owner->removeEventFilter(this);
        m_owner = nullptr;
    }
    if (const Entry* entry = loadModule()) {
        QString problem;
        m_page.reset(entry->createPage(this, this, &problem));
        if (!problem.isEmpty())
            log("WebView: " + problem);
        m_page->setRestDelay(restDelayMs);
    } else {
        m_engineMissing = true;
    }
    std::vector<Call> waiting;
    waiting.swap(m_waiting);
    for (Call& call : waiting)
        call(m_page.get());
}

void EngineWebView::load(const QUrl& url)
{
    apply([this, url](web_engine_module::Page* page) {
        if (page)
            page->load(url);
        else
            emit loadFinished(false);
    });
}

void EngineWebView::setHtml(const QString& html, const QUrl& baseUrl)
{
    apply([this, html, baseUrl](web_engine_module::Page* page) {
        if (page)
            page->setHtml(html, baseUrl);
        else
            emit loadFinished(false);
    });
}

QUrl EngineWebView::url() const
{
    return m_page ? m_page->url() : QUrl();
}

void EngineWebView::runJavaScript(const QString& script, ScriptDone done)
{
    apply([script, done](web_engine_module::Page* page) {
        if (page)
            page->runJavaScript(script, done);
        else if (done)
            done(QVariant());
    });
}

void EngineWebView::registerObject(const QString& name, QObject* object)
{
    // An object gone before the page came is not published.
    apply([name, kept = QPointer<QObject>(object)](web_engine_module::Page* page) {
        if (page && kept)
            page->registerObject(name, kept);
    });
}

void EngineWebView::deregisterObject(const QString& name)
{
    apply([name](web_engine_module::Page* page) {
        if (page)
            page->deregisterObject(name);
    });
}

void EngineWebView::setDelegateLinks(bool on)
{
    apply([on](web_engine_module::Page* page) {
        if (page)
            page->setDelegateLinks(on);
    });
}

void EngineWebView::setRestDelay(int ms)
{
    restDelayMs = ms;
}

void EngineWebView::pageRestChanged(const char* state)
{
    log(QString("WebView: the page of %1 is %2").arg(url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo), state));
}

bool EngineWebView::resting() const
{
    return m_page && m_page->resting();
}

void EngineWebView::clearCaches()
{
    if (const Entry* entry = loadModule()) {
        entry->clearCaches();
        log("EngineWebView: the browser cache is cleared");
    }
}
