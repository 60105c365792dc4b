#include "app/Application.h"

#include "app/GlobalCommander.h"
#include "core/Assert.h"
#include "core/AssertGuiRelay.h"
#include "core/Command.h"
#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/Log.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

ExecuteCommandEvent::ExecuteCommandEvent(Command* command)
    : QEvent(static_cast<QEvent::Type>(ExecuteCommandEventType)), m_command(command)
{
}

ExecuteCommandEvent::~ExecuteCommandEvent()
{
    delete m_command;
}

AssertionEvent::AssertionEvent(std::function<void()> job)
    : QEvent(static_cast<QEvent::Type>(AssertionEventType)), m_job(std::move(job))
{
}

namespace {
// The GUI thread's side of an assertion: the box.
class BoxAnswerer : public AssertAnswerer {
public:
    explicit BoxAnswerer(Application* app) : m_app(app) {}
    Answer ask(const QString& text, const QString& informative) override
    {
        return m_app->askAbort(text, informative, false) ? Answer::Abort : Answer::Ignore;
    }
    Answer askInternalCheck(const QString& text) override
    {
        switch (m_app->askInternalCheck(text)) {
        case AssertionBox::CheckAnswer::Cancel:
            return Answer::Abort;
        case AssertionBox::CheckAnswer::TryAgain:
            return Answer::TryAgain;
        case AssertionBox::CheckAnswer::Continue:
            break;
        }
        return Answer::Ignore;
    }

private:
    Application* m_app;
};
} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), m_guiThread(QThread::currentThreadId())
{
    CommandTarget::markGuiThread();
    for (int type : {AssertionEventType, QuitEventType, ExecuteCommandEventType})
        QEvent::registerEventType(type);
    m_fontId = QFontDatabase::addApplicationFont(":/res/Fonts/digital.ttf");
    if (m_fontId == -1)
        log("Application: the digital clock font is not available, using the default font");
    m_boxAnswerer = std::make_unique<BoxAnswerer>(this);
    m_relay = std::make_unique<AssertGuiRelay>(
        *m_boxAnswerer, [this] { return isMainThread(); },
        [this](AssertGuiRelay::Job job) {
            QCoreApplication::postEvent(this, new AssertionEvent(std::move(job)));
            return true;
        },
        [] {
            // The quit that follows an Abort: the controllers close their windows first.
            QuitCmd quit;
            if (GlobalCommander* root = GlobalCommanderAccessor::instance())
                root->execCommand(&quit);
        });
    setAssertAnswerer(m_relay.get());
}

Application::~Application()
{
    setAssertAnswerer(nullptr);
    stopIdleTimer();
    if (m_fontId != -1)
        QFontDatabase::removeApplicationFont(m_fontId);
}

Application* Application::instance()
{
    return qobject_cast<Application*>(QCoreApplication::instance());
}

void Application::startIdleTimer()
{
    if (m_idleTimer)
        return;
    m_idleTimer = new QTimer(this);
    connect(m_idleTimer, &QTimer::timeout, this, &Application::processIdle);
    m_idleTimer->start(1000);
}

void Application::stopIdleTimer()
{
    if (!m_idleTimer)
        return;
    m_idleTimer->stop();
    delete m_idleTimer;
    m_idleTimer = nullptr;
}

bool Application::isMainThread() const
{
    return QThread::currentThreadId() == m_guiThread;
}

void Application::setAssertionBox(AssertionBox* box)
{
    m_assertionBox = box;
}

void Application::processIdle()
{
    if (GlobalCommander* root = GlobalCommanderAccessor::instance())
        root->tick();
}

bool Application::askAbort(const QString& text, const QString& detail, bool abortOnly)
{
    if (m_assertionBox)
        return m_assertionBox->askAbort(text, detail, abortOnly);
    QMessageBox box(QMessageBox::Critical, QString(), text,
                    abortOnly ? QMessageBox::Abort : (QMessageBox::Abort | QMessageBox::Ignore));
    box.setInformativeText(detail);
    box.setDefaultButton(QMessageBox::Abort);
    return box.exec() == QMessageBox::Abort;
}

AssertionBox::CheckAnswer Application::askInternalCheck(const QString& text)
{
    if (m_assertionBox)
        return m_assertionBox->askInternalCheck(text);
    QMessageBox box(QMessageBox::Critical, QString(), text, QMessageBox::Cancel | QMessageBox::Retry | QMessageBox::Ignore);
    box.button(QMessageBox::Retry)->setText(tr("Try Again"));
    box.button(QMessageBox::Ignore)->setText(tr("Continue"));
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return AssertionBox::CheckAnswer::Cancel;
    case QMessageBox::Retry:
        return AssertionBox::CheckAnswer::TryAgain;
    default:
        return AssertionBox::CheckAnswer::Continue;
    }
}

bool Application::event(QEvent* event)
{
    if (!event)
        return false;
    switch (static_cast<int>(event->type())) {
    case ExecuteCommandEventType: {
        auto* execute = static_cast<ExecuteCommandEvent*>(event);
        if (Command* command = execute->command())
            if (GlobalCommander* root = GlobalCommanderAccessor::instance())
                root->execCommand(command);
        return true;
    }
    case AssertionEventType:
        static_cast<AssertionEvent*>(event)->run();
        return true;
    default:
        return QApplication::event(event);
    }
}
