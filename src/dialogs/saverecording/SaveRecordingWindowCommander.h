#pragma once
// Answers SaveRecordingWindowCmd: after a recorded broadcast it asks, in the modal
// SaveRecordingWindow, whether the recording on the service is kept under a name or deleted
// (a delete is confirmed first), and writes the answer (SaveRecordingAnswer) and the typed name
// back into the command. A new window serves each command and goes when it ends; a command that
// arrives while one is open is left as it came. GUI thread only.
#include "core/Commands.h"
#include "core/EventHandler.h"
#include "ui/shell/WindowController.h"

#include <QPointer>

#include <memory>

class QuitCmd;
class SaveRecordingWindowCmd;

class SaveRecordingWindow;

// The hub's window bit of the same name hides the class name where both are seen; this is the class.
using SaveRecordingDialog = class SaveRecordingWindow;

// The command's name field (the command's own name() hides it).
inline QString& recordingName(SaveRecordingWindowCmd& command)
{
    return static_cast<SaveRecordingWindowCmdPayload&>(command).name;
}

class SaveRecordingWindowCommander : public WindowController {
public:
    struct Seams {
        CommandTarget* commandRoot = nullptr; // where GetMainWindowCmd and MessageBoxCmd go; the tree's root when empty
    };

    SaveRecordingWindowCommander(CommandTarget* parent, const char* name);
    SaveRecordingWindowCommander(CommandTarget* parent, const char* name, Seams seams);
    // An open dialog is ended as closed (SaveRecordingAnswer::Closed) and its command learns no more.
    ~SaveRecordingWindowCommander() override;

    struct Handled;
    void on(QuitCmd& c);
    void on(SaveRecordingWindowCmd& c);

    // The open dialog; null while none runs.
    SaveRecordingDialog* window() const;
    bool busy() const { return m_busy; }

private:
    // False when this controller went while the dialog ran.
    bool showSaveDialog(SaveRecordingWindowCmd& request);
    void onSaveClicked();
    void onDeleteClicked();
    CommandTarget* commands();

    Seams m_seams;
    QPointer<SaveRecordingDialog> m_window;
    EventHandler<SaveRecordingWindowCommander> m_saveClicked{this, &SaveRecordingWindowCommander::onSaveClicked};
    EventHandler<SaveRecordingWindowCommander> m_deleteClicked{this, &SaveRecordingWindowCommander::onDeleteClicked};
    bool m_busy = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
