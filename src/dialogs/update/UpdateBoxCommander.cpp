#include "dialogs/update/UpdateBoxCommander.h"

#include "core/CommanderKind.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "dialogs/update/UpdateWin.h"
#include "ui/kit/Button.h"
#include "ui/kit/WindowStacking.h"
#include "ui/services/ServiceCommands.h"

struct UpdateBoxCommander::Handled : CommandList<Traced<QuitCmd, UpdateBoxCmd>> {};

UpdateBoxCommander::UpdateBoxCommander(CommandTarget* parent, const char* name, Seams seams)
    : WindowController(parent, name), m_seams(std::move(seams)), m_onInstall(this, &UpdateBoxCommander::install),
      m_onSkip(this, &UpdateBoxCommander::skip), m_onRemind(this, &UpdateBoxCommander::remind),
      m_onClose(this, &UpdateBoxCommander::close)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(CommanderKind::UpdateBox);
}

UpdateBoxCommander::~UpdateBoxCommander()
{
    delete m_notice;
}

CommandTarget* UpdateBoxCommander::commands()
{
    return m_seams.commandRoot ? m_seams.commandRoot : root();
}

void UpdateBoxCommander::install()
{
    end(UpdateBoxAnswer::Install);
}

void UpdateBoxCommander::skip()
{
    end(UpdateBoxAnswer::SkipThisVersion);
}

void UpdateBoxCommander::remind()
{
    end(UpdateBoxAnswer::RemindMeLater);
}

void UpdateBoxCommander::close()
{
    end(UpdateBoxAnswer::Closed);
}

void UpdateBoxCommander::end(UpdateBoxAnswer answer)
{
    if (m_notice)
        m_notice->done(static_cast<int>(answer));
}

void UpdateBoxCommander::on(UpdateBoxCmd& command)
{
    if (m_busy)
        return;
    m_busy = true;
    m_notice = new UpdateWin(nullptr, true, m_seams.releaseNotes ? m_seams.releaseNotes() : QUrl());
    attachWindow(HubWindow::UpdateNotice, m_notice);
    // The notice belongs to the main panel (when there is one).
    GetMainWindowCmd main;
    commands()->execCommand(&main);
    keepAboveOwner(m_notice, main.mainWindow);
    m_notice->installButton()->setClickedHandler(&m_onInstall);
    m_notice->skipButton()->setClickedHandler(&m_onSkip);
    m_notice->remindButton()->setClickedHandler(&m_onRemind);
    m_notice->closeButton()->setClickedHandler(&m_onClose);
    m_notice->setCaptionText(command.caption);
    m_notice->setDetailsText(command.details);
    m_notice->setButtonsMode(command.mode != UpdateBoxKind::Forced);
    if (m_seams.opened)
        m_seams.opened(*m_notice);
    command.result = static_cast<UpdateBoxAnswer>(m_notice->exec());

    // With no other window up, the wait box stands in while the notice goes, so the program
    // never has no window at all.
    GetVisibleWindowsCmd visible;
    commands()->execCommand(&visible);
    const bool alone = visible.windows.empty();
    if (alone)
        service_commands::showWindows(commands(), HubWindow::WaitBox);
    detachWindow(m_notice);
    delete m_notice;
    m_notice = nullptr;
    if (alone)
        service_commands::showWindows(commands(), HubWindows());
    m_busy = false;
}

void UpdateBoxCommander::on(const QuitCmd&)
{
    if (m_notice)
        m_notice->close();
}
