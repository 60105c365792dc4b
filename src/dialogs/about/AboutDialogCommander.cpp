#include "dialogs/about/AboutDialogCommander.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/text/TextHelpers.h"
#include "ui/services/ServiceCommands.h"
#include "dialogs/common/DialogCodes.h"
#include "dialogs/about/AboutWindow.h"
#include "ui/kit/Button.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/WindowStacking.h"

#include <QUrl>

struct AboutDialogCommander::Handled : CommandList<AboutCmd> {};

AboutDialogCommander::AboutDialogCommander(CommandTarget* parent, const char* name, Seams seams)
    : WindowController(parent, name), m_seams(std::move(seams))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(CommanderKind::AboutDialog);
}

AboutDialogCommander::~AboutDialogCommander()
{
    if (m_window) {
        for (Button* button : {m_window->closeButton(), m_window->okButton(), m_window->releaseNotesLink(),
                               m_window->homePageLink()})
            button->setClickedHandler(nullptr);
        if (m_window->isVisible())
            m_window->done(DialogClosed);
    }
}

CommandTarget* AboutDialogCommander::commands()
{
    return m_seams.commandRoot ? m_seams.commandRoot : root();
}

void AboutDialogCommander::initialize()
{
    service_commands::showInitializingProgress(
        commands(), studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Preparing the about box...")));
    m_window = std::make_unique<AboutWindow>(nullptr);
    m_window->setVersion(kVersion);
    m_window->setHomePageAddress(m_seams.homePage);
    m_window->setSettings(m_seams.global);
    m_window->closeButton()->setClickedHandler(&m_closeClicked);
    m_window->okButton()->setClickedHandler(&m_okClicked);
    m_window->releaseNotesLink()->setClickedHandler(&m_releaseNotesClicked);
    m_window->homePageLink()->setClickedHandler(&m_homePageClicked);
    m_window->hide();
    WindowController::initialize();
}

void AboutDialogCommander::on(AboutCmd& c)
{
    if (!m_window)
        return;
    traceCommand(&c, true);
    createDesktopHandler()->fitWidget(m_window.get(), c.parent);
    keepAboveOwner(m_window.get(), c.parent);
    m_window->raise();
    m_window->exec();
    traceCommand(&c, false);
}

void AboutDialogCommander::closeDialog()
{
    if (m_window)
        m_window->done(DialogAccepted);
}

void AboutDialogCommander::openReleaseNotes()
{
    openPage(m_seams.webSite + kReleaseNotesPath);
}

void AboutDialogCommander::openHomePage()
{
    openPage(m_seams.homePage);
}

void AboutDialogCommander::openPage(const QString& address)
{
    const QUrl url(address);
    const bool web = url.isValid() && (url.scheme() == "http" || url.scheme() == "https");
    if (!web || !m_seams.openUrl || !m_seams.openUrl(url.toString(QUrl::FullyEncoded)))
        service_commands::postMessage(studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Error")),
                                      studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Unable to open web page")));
}
