#pragma once
// Answers AboutCmd: shows the about box modally, centred on the screen of the window that asked,
// and opens the release notes and the service's home page in the user's browser. The box is
// built once, at start-up, and serves every AboutCmd. GUI thread only.
#include "core/EventHandler.h"
#include "ui/shell/WindowController.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class AboutCmd;

class AboutWindow;
namespace settings {
class SettingsBase;
}

class AboutDialogCommander : public WindowController {
public:
    static constexpr char kVersion[] = "20.2.61";
    static constexpr char kReleaseNotesPath[] = "/userguide/index.php/Strevix_Release";

    struct Seams {
        CommandTarget* commandRoot = nullptr;           // where the progress line goes; the tree's root when empty
        std::shared_ptr<settings::SettingsBase> global; // what the hidden debug settings edit
        std::function<bool(const QString&)> openUrl;    // http(s) pages in the user's browser
        QString webSite = "http://www.zelmora.com";     // the release notes live below it
        QString homePage = "http://www.zelmora.com";
    };

    AboutDialogCommander(CommandTarget* parent, const char* name, Seams seams);
    ~AboutDialogCommander() override;

    void initialize() override;

    struct Handled;
    void on(AboutCmd& c);

    AboutWindow* window() const { return m_window.get(); }

    void openReleaseNotes();
    void openHomePage();

private:
    void closeDialog();
    void openPage(const QString& address);
    CommandTarget* commands();

    Seams m_seams;
    std::unique_ptr<AboutWindow> m_window;
    EventHandler<AboutDialogCommander> m_closeClicked{this, &AboutDialogCommander::closeDialog};
    EventHandler<AboutDialogCommander> m_okClicked{this, &AboutDialogCommander::closeDialog};
    EventHandler<AboutDialogCommander> m_releaseNotesClicked{this, &AboutDialogCommander::openReleaseNotes};
    EventHandler<AboutDialogCommander> m_homePageClicked{this, &AboutDialogCommander::openHomePage};
};
