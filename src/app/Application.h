#pragma once
// The one Qt application object of Strevix. It knows the GUI thread, ticks the commander tree
// from a one-second idle timer and runs the work that other threads post to the GUI thread:
// commands, assertion questions and quit requests.
#include <QApplication>
#include <QEvent>

#include <functional>
#include <memory>

class Command;
class AssertGuiRelay;
class AssertAnswerer;
class QTimer;

enum ApplicationEventType {
    AssertionEventType = 1001,
    QuitEventType = 1002,
    ExecuteCommandEventType = 1003,
};

// Carries a command to the GUI thread and owns it: the command dies with the event.
class ExecuteCommandEvent : public QEvent {
public:
    explicit ExecuteCommandEvent(Command* command);
    ~ExecuteCommandEvent() override;
    Command* command() const { return m_command; }

private:
    Command* m_command;
};

// Work of the assertion relay for the GUI thread: a worker thread's question, or the quit
// that follows an Abort answer.
class AssertionEvent : public QEvent {
public:
    explicit AssertionEvent(std::function<void()> job);
    void run() const { m_job(); }

private:
    std::function<void()> m_job;
};

// How the GUI thread shows an assertion box. Tests replace it so nobody has to answer.
class AssertionBox {
public:
    virtual ~AssertionBox() = default;
    // True when the user chose Abort.
    virtual bool askAbort(const QString& text, const QString& detail, bool abortOnly) = 0;
    // The internal check's box: Cancel, Try Again or Continue. By default asked as askAbort
    // (Abort is Cancel, Ignore is Continue).
    enum class CheckAnswer { Cancel, TryAgain, Continue };
    virtual CheckAnswer askInternalCheck(const QString& text)
    {
        return askAbort(text, QString(), false) ? CheckAnswer::Cancel : CheckAnswer::Continue;
    }
};

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    void startIdleTimer();
    void stopIdleTimer();
    bool hasIdleTimer() const { return m_idleTimer != nullptr; }
    bool isMainThread() const;
    // The internal check's question (Cancel, Try Again, Continue) on the GUI thread.
    AssertionBox::CheckAnswer askInternalCheck(const QString& text);
    int fontId() const { return m_fontId; }

    // The box used for assertion questions (not owned; null restores the message box).
    void setAssertionBox(AssertionBox* box);

    static Application* instance();

    bool event(QEvent* event) override;

    // Shows the assertion box on the GUI thread; true when the user chose Abort.
    bool askAbort(const QString& text, const QString& detail, bool abortOnly);

public slots:
    void processIdle();

private:
    Qt::HANDLE m_guiThread;
    QTimer* m_idleTimer = nullptr;
    int m_fontId = -1;
    AssertionBox* m_assertionBox = nullptr;
    std::unique_ptr<AssertAnswerer> m_boxAnswerer;
    std::unique_ptr<AssertGuiRelay> m_relay;
};
