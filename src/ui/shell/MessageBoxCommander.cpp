#include "ui/shell/MessageBoxCommander.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/HandledEvent.h"
#include "core/Log.h"
#include "core/MessageBoxCodes.h"
#include "core/ProgramEnd.h"
#include "pipeline/PipelineEnvironment.h"
#include "ui/kit/Button.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/MessageBoxWindows.h"
#include "ui/kit/WindowStacking.h"
#include "ui/shell/MessageBoxPresenter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <array>

namespace {

// Finishes one box with one answer code.
class AnswerHandler : public HandledEvent {
public:
    AnswerHandler(QDialog* box, MessageBoxAnswer code) : m_box(box), m_code(code) {}
    void invoke() override
    {
        if (m_box)
            m_box->done(static_cast<int>(m_code));
    }

private:
    QPointer<QDialog> m_box;
    MessageBoxAnswer m_code;
};

// A box's text as shown: "||" in a text is a line break.
QString shownText(const QString& text)
{
    return QString(text).replace(QLatin1String("||"), QLatin1String("\n"));
}

// A show is starting, on air, repairing its link or stopping.
bool showRunning()
{
    const PipelineEnvironment& environment = pipelineEnvironment();
    return environment.broadcastState && environment.broadcastState() != BroadcastState::Idle;
}

void endEventLoop(int exitCode)
{
    // Queued, so that a box shown before the event loop runs still ends it once it starts.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

} // namespace

// The answer callbacks of one open box: each of its buttons finishes that box, whichever box
// lies above or below it.
class MessageBoxCommander::Answers {
public:
    explicit Answers(MessageWindow& box)
    {
        Button* const buttons[] = {box.closeButton,    box.okButton,       box.yesButton,      box.noButton,
                                   box.cancelButton,   box.continueButton, box.tryAgainButton, box.retryButton};
        using A = MessageBoxAnswer;
        const A codes[] = {A::Close, A::Ok, A::Yes, A::No, A::Cancel, A::Continue, A::TryAgain, A::Retry};
        for (std::size_t i = 0; i < m_handlers.size(); ++i) {
            m_handlers[i] = std::make_unique<AnswerHandler>(&box, codes[i]);
            if (buttons[i])
                buttons[i]->setClickedHandler(m_handlers[i].get());
        }
    }

private:
    std::array<std::unique_ptr<AnswerHandler>, 8> m_handlers;
};

struct MessageBoxCommander::Handled : CommandList<Traced<QuitCmd, MessageBoxCmd, MessageCheckBoxCmd>> {};

MessageBoxCommander::MessageBoxCommander(CommandTarget* parent, const char* name)
    : WindowController(parent, name), m_leave(endEventLoop), m_alive(std::make_shared<bool>(true))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

MessageBoxCommander::~MessageBoxCommander() = default;

MessageWindow* MessageBoxCommander::openBox() const
{
    return m_open.empty() ? nullptr : m_open.back();
}

void MessageBoxCommander::on(const QuitCmd&)
{
}

void MessageBoxCommander::on(MessageBoxCmd& c)
{
    showMessageBox(c);
}

void MessageBoxCommander::on(MessageCheckBoxCmd& c)
{
    showMessageCheckBox(c);
}

MessageBoxAnswer MessageBoxCommander::run(MessageWindow& box)
{
    GetMainWindowCmd mainWindow;
    root()->execCommand(&mainWindow);
    createDesktopHandler()->fitWidget(&box, mainWindow.mainWindow);
    QWidget* panel = mainWindow.mainWindow && mainWindow.mainWindow->isVisible() ? mainWindow.mainWindow : nullptr;
    // The box belongs to the window the person works in (a box over an open box, the
    // preferences, the panel), else to the main panel when it is up.
    QWidget* owner = QApplication::activeWindow();
    if (showRunning()) {
        // The control bar's STOP and the hot keys answer while the box is up: it is modal to the
        // box it opens over or to the panel at most, never to the bar or the whole program.
        if (!qobject_cast<MessageWindow*>(owner))
            owner = panel;
        box.setWindowModality(Qt::WindowModal);
    } else if (!owner) {
        owner = panel;
    }
    keepAboveOwner(&box, owner);
    return MessageBoxPresenter::current().present(box);
}

bool MessageBoxCommander::keptFromAnEndingProgram(const char* what, const QString& title, const QString& text)
{
    if (!program_end::begun())
        return false;
    // What the end itself brings (a logout takes the sound server, the display and the session
    // bus with the program) is no news to the person, and a box could open on a display that is
    // gone; the log keeps what it said.
    log(QString("MessageBoxCommander: the program is ending; %1 \"%2\" is not shown: \"%3\"")
            .arg(QString::fromLatin1(what), title, QString(text).replace("||", " ")));
    return true;
}

void MessageBoxCommander::showMessageBox(MessageBoxCmd& command)
{
    if (!m_open.empty()) {
        if (command.posted()) {
            // Nobody waits for this answer: the box follows when the open one is closed.
            log(QString("MessageBoxCommander: a message box is open; \"%1\" is shown after it").arg(command.title));
            m_queued.push_back(std::make_unique<MessageBoxCmd>(command));
            return;
        }
        log(QString("MessageBoxCommander: a message box is open; \"%1\" opens over it").arg(command.title));
    }
    if (keptFromAnEndingProgram("the box", command.title, command.text)) {
        command.result = MessageBoxAnswer::None;
        return;
    }
    logShownToUser("MessageBoxCommander", "the box", command.title, command.text);
    std::unique_ptr<MessageWindow> box;
    if (command.simple)
        box = std::make_unique<SimpleMessageWindow>(nullptr, MessageBoxKind::Ok);
    else
        box = std::make_unique<MessageWindow>(nullptr, MessageBoxKind::Ok, command.wide);
    box->buildUi();
    Answers answers(*box);
    box->setTitle(command.title);
    box->setText(shownText(command.text));
    using K = MessageBoxKind;
    box->layoutWidgets(command.kind >= K::CancelTryAgainContinue && command.kind <= K::YesNoCancel ? command.kind : K::Ok);
    m_open.push_back(box.get());
    attachWindow(HubWindow::PlainMessageBox, box.get());
    if (command.fadeDelayMs > 0)
        box->startFade(command.fadeDelayMs);

    command.result = run(*box);

    detachWindow(box.get());
    m_open.pop_back();
    box.reset();
    leaveAfter(command);
    if (m_open.empty() && !m_queued.empty()) {
        std::weak_ptr<bool> alive = m_alive;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive] {
                if (alive.lock())
                    showNextQueued();
            },
            Qt::QueuedConnection);
    }
}

void MessageBoxCommander::showNextQueued()
{
    if (!m_open.empty() || m_queued.empty())
        return; // the box that is open now brings the queue on when it closes
    std::unique_ptr<MessageBoxCmd> next = std::move(m_queued.front());
    m_queued.pop_front();
    showMessageBox(*next);
}

void MessageBoxCommander::showMessageCheckBox(MessageCheckBoxCmd& command)
{
    if (m_checkBox)
        log(QString("MessageBoxCommander: a check box is open; \"%1\" opens over it").arg(command.title));
    if (keptFromAnEndingProgram("the check box", command.title, command.text)) {
        command.result = MessageBoxAnswer::None;
        return;
    }
    logShownToUser("MessageBoxCommander", "the check box", command.title, command.text);
    auto box = std::make_unique<MessageCheckWindow>(nullptr, MessageBoxKind::Ok);
    MessageCheckWindow* outer = m_checkBox;
    m_checkBox = box.get();
    box->buildUi();
    Answers answers(*box);
    box->setTitle(command.title);
    box->setText(shownText(command.text));
    box->setChecked(command.checked);
    using K = MessageBoxKind;
    box->layoutWidgets(command.kind >= K::CancelTryAgainContinue && command.kind <= K::CheckQuestion ? command.kind : K::Ok);

    command.result = run(*box);
    command.checked = box->isChecked();

    box.reset();
    m_checkBox = outer;
    leaveAfter(command);
}

void MessageBoxCommander::leaveAfter(const MessageBoxCmd& command)
{
    if (!command.exitAfter)
        return;
    log(QString("MessageBoxCommander: \"%1\" ends the program (exit code %2)").arg(command.title).arg(kFatalExitCode));
    if (m_leave)
        m_leave(kFatalExitCode);
}
