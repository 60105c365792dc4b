#pragma once
// Shows the message boxes that MessageBoxCmd and MessageCheckBoxCmd ask for, modally on the
// GUI thread, and writes the answer back into the command. While a show runs a box is modal to
// the panel (or the box it opens over) at most, so the control bar keeps answering. A plain box asked while another is
// open waits for it when it was posted, and opens on top when its sender waits for the answer;
// no box is ever answered for the user. A box whose command asks the program to end is followed
// by the normal end of the event loop with kFatalExitCode.
#include "core/MessageBoxCodes.h"
#include "ui/shell/WindowController.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QuitCmd;

class MessageBoxCmd;
class MessageCheckBoxCmd;
class MessageWindow;
class MessageCheckWindow;

class MessageBoxCommander : public WindowController {
public:
    static constexpr CommanderKind kKind = CommanderKind::MessageBox;
    static constexpr int kFatalExitCode = 3;

    MessageBoxCommander(CommandTarget* parent, const char* name);
    ~MessageBoxCommander() override;

    struct Handled;
    void on(const QuitCmd&);
    void on(MessageBoxCmd& c);
    void on(MessageCheckBoxCmd& c);

    // The innermost open plain box and the open check box; null when none.
    MessageWindow* openBox() const;
    MessageCheckWindow* openCheckBox() const { return m_checkBox; }
    int queuedBoxes() const { return int(m_queued.size()); }

    // How the program ends after a fatal message: by default the event loop ends with the code
    // (at once when it runs, as soon as it starts otherwise). Tests replace it.
    void setLeave(std::function<void(int exitCode)> leave) { m_leave = std::move(leave); }

private:
    class Answers;

    // Once the program is ending no box opens: true (and the log says what it would have said).
    static bool keptFromAnEndingProgram(const char* what, const QString& title, const QString& text);
    void showMessageBox(MessageBoxCmd& command);
    void showMessageCheckBox(MessageCheckBoxCmd& command);
    MessageBoxAnswer run(MessageWindow& box);
    void showNextQueued();
    void leaveAfter(const MessageBoxCmd& command);

    std::vector<MessageWindow*> m_open; // plain boxes, innermost last
    MessageCheckWindow* m_checkBox = nullptr;
    std::deque<std::unique_ptr<MessageBoxCmd>> m_queued;
    std::function<void(int)> m_leave;
    std::shared_ptr<bool> m_alive;
};
