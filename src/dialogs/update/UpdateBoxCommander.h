#pragma once
// The UI hub's controller of the update notice (HubWindow::UpdateNotice): it answers UpdateBoxCmd by
// showing the notice modally and writing the answer into the command, and closes the notice on
// QuitCmd. One notice at a time: a second command while one is up keeps its result Closed.
// GUI thread only.
#include "core/EventHandler.h"
#include "core/QuestionCodes.h"
#include "ui/shell/WindowController.h"

#include <QUrl>

#include <functional>
#include <memory>

class QuitCmd;

class UpdateBoxCmd;
class UpdateWin;

class UpdateBoxCommander : public WindowController {
public:
    struct Seams {
        CommandTarget* commandRoot = nullptr; // where the window commands go; the tree's root when empty
        std::function<QUrl()> releaseNotes;   // the release-notes page; none when empty
        // Called with the notice once it is built, before it runs (tests answer it from here).
        std::function<void(UpdateWin&)> opened;
    };

    UpdateBoxCommander(CommandTarget* parent, const char* name, Seams seams);
    ~UpdateBoxCommander() override;

    struct Handled;
    void on(const QuitCmd&);
    void on(UpdateBoxCmd& command);

    bool busy() const { return m_busy; }
    UpdateWin* notice() const { return m_notice; }

private:
    void install();
    void skip();
    void remind();
    void close();
    void end(UpdateBoxAnswer answer);
    CommandTarget* commands();

    Seams m_seams;
    UpdateWin* m_notice = nullptr;
    EventHandler<UpdateBoxCommander> m_onInstall;
    EventHandler<UpdateBoxCommander> m_onSkip;
    EventHandler<UpdateBoxCommander> m_onRemind;
    EventHandler<UpdateBoxCommander> m_onClose;
    bool m_busy = false;
};
