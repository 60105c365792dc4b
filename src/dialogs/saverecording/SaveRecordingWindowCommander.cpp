#include "dialogs/saverecording/SaveRecordingWindowCommander.h"

#include "core/CommandHandlers.h"
#include "core/Log.h"
#include "core/Commands.h"
#include "core/MessageBoxCodes.h"
#include "core/ProgramEnd.h"
#include "core/text/TextHelpers.h"
#include "ui/services/ServiceCommands.h"
#include "dialogs/saverecording/SaveRecordingWindow.h"
#include "ui/kit/Button.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/Edit.h"
#include "ui/kit/WindowStacking.h"

struct SaveRecordingWindowCommander::Handled : CommandList<Traced<QuitCmd>, SaveRecordingWindowCmd> {};

SaveRecordingWindowCommander::SaveRecordingWindowCommander(CommandTarget* parent, const char* name)
    : SaveRecordingWindowCommander(parent, name, Seams())
{
}

SaveRecordingWindowCommander::SaveRecordingWindowCommander(CommandTarget* parent, const char* name, Seams seams)
    : WindowController(parent, name), m_seams(seams)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(CommanderKind::SaveRecordingWindow);
}

SaveRecordingWindowCommander::~SaveRecordingWindowCommander()
{
    *m_alive = false;
    if (SaveRecordingDialog* window = m_window.data()) {
        window->deleteButton()->setClickedHandler(nullptr);
        window->saveButton()->setClickedHandler(nullptr);
        window->end(SaveRecordingAnswer::Closed);
    }
}

SaveRecordingDialog* SaveRecordingWindowCommander::window() const
{
    return m_window.data();
}

CommandTarget* SaveRecordingWindowCommander::commands()
{
    return m_seams.commandRoot ? m_seams.commandRoot : root();
}

void SaveRecordingWindowCommander::on(QuitCmd&)
{
    // An open dialog stays: the one who asked still waits for its answer.
}

void SaveRecordingWindowCommander::on(SaveRecordingWindowCmd& c)
{
    traceCommand(&c, true);
    if (showSaveDialog(c))
        traceCommand(&c, false);
}

bool SaveRecordingWindowCommander::showSaveDialog(SaveRecordingWindowCmd& request)
{
    if (m_busy)
        return true;
    if (program_end::begun()) {
        // The program is ending (its display may be gone): the recording keeps its name, as
        // when the window is closed.
        log("SaveRecordingWindowCommander: the program is ending; the recording keeps its name without the window");
        request.result = SaveRecordingAnswer::Closed;
        recordingName(request) = QString();
        return true;
    }
    m_busy = true;
    auto* window = new SaveRecordingDialog(request.parent);
    m_window = window;
    window->saveButton()->setClickedHandler(&m_saveClicked);
    window->deleteButton()->setClickedHandler(&m_deleteClicked);
    attachWindow(HubWindow::SaveRecording, window);
    keepAboveOwner(window, request.parent);

    GetMainWindowCmd mainWindow;
    commands()->execCommand(&mainWindow);
    createDesktopHandler()->fitWidget(window, mainWindow.mainWindow);

    // The loop may outlive this controller or the window's parent: neither is touched after it
    // unless it is still there.
    const std::shared_ptr<bool> alive = m_alive;
    const QPointer<SaveRecordingDialog> open = window;
    window->exec();
    request.result = open ? open->answer() : SaveRecordingAnswer::Closed;
    recordingName(request) = open ? open->nameEdit()->text() : QString();
    delete open.data();
    if (!*alive)
        return false;
    m_window = nullptr;
    m_busy = false;
    return true;
}

void SaveRecordingWindowCommander::onSaveClicked()
{
    if (!m_window)
        return;
    if (m_window->hasName())
        m_window->end(SaveRecordingAnswer::Keep);
    else
        m_window->askForName();
}

void SaveRecordingWindowCommander::onDeleteClicked()
{
    if (!m_window)
        return;
    MessageBoxCmd question(
        studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Warning")),
        studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Are you sure that you would like to delete||this recording on "
                                                        "the Zelmora server?||The file on this computer is kept.")),
        MessageBoxKind::YesNo);
    const std::shared_ptr<bool> alive = m_alive;
    commands()->execCommand(&question);
    if (*alive && m_window && question.result == MessageBoxAnswer::Yes)
        m_window->end(SaveRecordingAnswer::Delete);
}
