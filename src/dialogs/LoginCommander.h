#pragma once
// The login road between the LOGIN button and the main window: the credentials are stored (the
// password in the system keyring through the settings, never in a file), the user is
// authenticated with the channel guide, the account's channels are fetched, the desktop
// composition question is settled, the list goes to the main panel, the main window and the
// tray icon come up and the update check starts. Also the automatic login (LoginCmd) and the
// two account pages.
//
// It is the UI hub's controller of the login window (HubWindow::Login): the window it makes at
// initialize, or when the hub first shows it (start-up shows it before the tree is initialized),
// or the one joined to it, is the one the hub shows and hides, and the remembered user is filled
// in each time before it shows.
//
// Failures are told to the user in posted message boxes and the login window comes back; a
// failure of the network never reads as a wrong password. GUI thread only: the channel guide
// is asked on a request thread of the controller's own, and its answers come back to the GUI
// thread, so the windows stay drawn and answer (CANCEL and close quit) while the service is
// slow or silent; the program's end aborts the request. The user may give a login up: Escape in
// the login window, or the wait box's close, Escape and window close (the hub then shows the
// login window) abandon the request at once; its late answer is dropped.
#include "core/MessageBoxCodes.h"
#include "ui/services/ChannelGuideClient.h"
#include "ui/shell/WindowController.h"

#include <QString>

#include <functional>
#include <memory>
#include <thread>

class QuitCmd;

class LoginCmd;
class LoginView;
class QObject;
class LoginWindow;
namespace settings {
class SettingsBase;
}

// The answers of the composition question (a MessageCheckBoxCmd of kind CheckQuestion) as this
// controller reads them.
inline constexpr MessageBoxAnswer CompositionBoxClosed = MessageBoxAnswer::Close;
inline constexpr MessageBoxAnswer CompositionYes = MessageBoxAnswer::Yes;
inline constexpr MessageBoxAnswer CompositionAlways = MessageBoxAnswer::No;
inline constexpr MessageBoxAnswer CompositionNever = MessageBoxAnswer::Cancel;
inline constexpr MessageBoxAnswer CompositionNo = MessageBoxAnswer::Continue;
// The stored checkaero values.
enum CheckAero : int {
    CheckAeroAsk = 0,
    CheckAeroSwitchOff = 1,
    CheckAeroNever = 2,
};

class LoginCommander : public WindowController {
public:
    // The highest character code a password may hold.
    static constexpr int kHighestPasswordCode = 127;

    struct Seams {
        CommandTarget* commandRoot = nullptr;           // where the commands go; the tree's root when empty
        std::shared_ptr<settings::SettingsBase> global; // user_name, password, remember_user, ...
        std::function<void()> saveAll;                  // writes every settings file
        std::function<bool()> compositionEnabled;       // the desktop-composition layer; off when empty
        std::function<bool(bool)> setComposition;
        std::function<bool(const QString&)> openUrl;    // http(s) pages in the user's browser
        QString accountSite = "https://secure.zelmora.com";
        QString affiliateKey;                           // 40 lower-case hex characters
        ChannelGuideConfig guide;                       // the client's servers and time-outs
        // Read again before each login when set (the installation's settings); else guide holds.
        std::function<ChannelGuideConfig()> readGuide;
    };

    LoginCommander(CommandTarget* parent, const char* name, Seams seams);
    ~LoginCommander() override;

    // Makes the controller's own login window, hidden, unless there is one already (or the
    // process has no widgets), and fills in the remembered user unless the window is shown.
    void initialize() override;

    struct Handled;
    void on(const QuitCmd&);
    void on(const LoginCmd& command);

    // The hub shows the login window: the controller's own is made if there is none yet, and the
    // remembered user is filled in first.
    void beforeShow(HubWindow window) override;

    // The window this controller reads and fills (not owned); set before the first login.
    void setView(LoginView* view) { m_view = view; }
    // Joins the login window (not owned): it becomes the view and the hub's login window, its
    // close button and CANCEL quit, LOGIN and its Return key log in, Escape gives a login under
    // way up, FORGOT? and REGISTER open the two account pages. The handlers come off the window
    // when another window is joined or the controller goes.
    void attachWindow(LoginWindow* window);
    // The joined login window, the controller's own or another; none before one is joined.
    LoginWindow* loginWindow() const;
    void fillRememberedUser();
    // The note under a ticked "Remember me" where the keyring cannot keep the password.
    void showWhatRememberKeeps();
    void login();
    // The two account pages of the FORGOT? and REGISTER buttons.
    void openRetrievePasswordPage();
    void openLaunchChannelPage();
    void quit();
    // Drops the login under way: LOGIN answers again at once, and nothing of the request's
    // answer is told or done. Nothing happens when none is under way.
    void abandonRequest();

    ChannelGuideClient& client() { return m_client; }
    // True from LOGIN until the channel guide's last answer has been handled; another LOGIN
    // meanwhile is ignored.
    bool requestPending() const { return m_pending; }

private:
    // forSession: a login for this run only (LoginCmd::forSession): the credentials are held in
    // memory for the session and stored nowhere, in the file or the keyring.
    void logIn(bool forSession);
    // Runs work on the request thread, then `then` on the GUI thread, unless the request was
    // aborted (the program ends), abandoned, or the controller went meanwhile.
    void runRequest(std::function<void()> work, std::function<void()> then);
    void joinRequest();
    void setRequestPending(bool pending);
    void receiveChannels(AuthAnswer answer);
    void completeLogin(ChannelInfoList channels);
    void settleComposition();
    void fail(const char* logLine, const char* title, const char* text);
    // No service answered, or it answered nothing that tells.
    void failConnecting();
    void openAccountPage(const char* path);
    void releaseWindow();
    // The controller's own window, hidden, when none is joined and the process has widgets.
    void makeOwnWindow();
    CommandTarget* commands();

    Seams m_seams;
    ChannelGuideClient m_client;
    LoginView* m_view = nullptr;
    struct WindowHandlers;
    std::unique_ptr<WindowHandlers> m_window;
    std::unique_ptr<LoginWindow> m_ownWindow; // the window makeOwnWindow made
    std::unique_ptr<QObject> m_guiContext;    // the answers' way back to the GUI thread
    std::thread m_request;
    bool m_pending = false;
    unsigned m_requestNumber = 0; // an answer of an earlier number is dropped
    bool m_onWaitBox = false;     // the wait box, not the login window, is up for this login
};
