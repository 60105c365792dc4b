#include "dialogs/LoginCommander.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/settings/SettingsBase.h"
#include "core/text/TextHelpers.h"
#include "core/EventHandler.h"
#include "dialogs/LoginView.h"
#include "dialogs/login/LoginWindow.h"
#include "dialogs/login/LoginWindowView.h"
#include "os/Keyring.h"
#include "os/Thread.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Button.h"
#include "ui/services/ServiceCommands.h"

#include <initializer_list>
#include <optional>

#include <QApplication>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

// The window's view and the handlers its buttons and Return key run; the window keeps pointers
// to the handlers, so they live as long as the join.
struct LoginCommander::WindowHandlers {
    WindowHandlers(LoginCommander* c, LoginWindow& window)
        : window(&window), view(window), quit(c, &LoginCommander::quit), login(c, &LoginCommander::login),
          forgot(c, &LoginCommander::openRetrievePasswordPage), registration(c, &LoginCommander::openLaunchChannelPage),
          abandon(c, &LoginCommander::abandonRequest), remember(c, &LoginCommander::showWhatRememberKeeps)
    {
    }
    QPointer<LoginWindow> window;
    LoginWindowView view;
    EventHandler<LoginCommander> quit;
    EventHandler<LoginCommander> login;
    EventHandler<LoginCommander> forgot;
    EventHandler<LoginCommander> registration;
    EventHandler<LoginCommander> abandon;
    EventHandler<LoginCommander> remember;
};

struct LoginCommander::Handled : CommandList<Traced<QuitCmd, LoginCmd>> {};

LoginCommander::LoginCommander(CommandTarget* parent, const char* name, Seams seams)
    : WindowController(parent, name), m_seams(std::move(seams)), m_client(m_seams.guide),
      m_guiContext(std::make_unique<QObject>())
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
}

void LoginCommander::attachWindow(LoginWindow* window)
{
    releaseWindow();
    if (!window)
        return;
    WindowController::attachWindow(HubWindow::Login, window);
    m_window = std::make_unique<WindowHandlers>(this, *window);
    window->closeButton()->setClickedHandler(&m_window->quit);
    window->cancelButton()->setClickedHandler(&m_window->quit);
    window->loginButton()->setClickedHandler(&m_window->login);
    window->forgotButton()->setClickedHandler(&m_window->forgot);
    window->registerButton()->setClickedHandler(&m_window->registration);
    window->setReturnKeyHandler(&m_window->login);
    window->setEscapeKeyHandler(&m_window->abandon);
    window->rememberBox()->setStateChangedHandler(&m_window->remember);
    m_view = &m_window->view;
}

LoginCommander::~LoginCommander()
{
    m_client.abort();
    joinRequest();
    m_guiContext.reset(); // an answer still queued for the GUI thread goes with it
    releaseWindow();
    m_ownWindow.reset();
}

void LoginCommander::joinRequest()
{
    if (m_request.joinable())
        m_request.join();
}

void LoginCommander::setRequestPending(bool pending)
{
    m_pending = pending;
    if (LoginWindow* window = loginWindow())
        window->loginButton()->setEnabled(!pending);
}

void LoginCommander::runRequest(std::function<void()> work, std::function<void()> then)
{
    // An abandoned request's thread ends within about a second of its cancel.
    joinRequest();
    m_client.resume();
    setRequestPending(true);
    const unsigned number = ++m_requestNumber;
    QObject* context = m_guiContext.get(); // outlives the thread: the destructor joins it first
    m_request = startReportedThread([this, context, number, work = std::move(work), then = std::move(then)] {
        work();
        QMetaObject::invokeMethod(
            context,
            [this, number, then] {
                if (number != m_requestNumber)
                    return; // abandoned: a later request may run on the thread already
                joinRequest();
                setRequestPending(false);
                if (!m_client.aborted())
                    then();
            },
            Qt::QueuedConnection);
    });
}

LoginWindow* LoginCommander::loginWindow() const
{
    return m_window ? m_window->window.data() : nullptr;
}

void LoginCommander::releaseWindow()
{
    if (!m_window)
        return;
    if (LoginWindow* window = m_window->window) {
        for (Button* button : {window->closeButton(), window->cancelButton(), window->loginButton(),
                               window->forgotButton(), window->registerButton()})
            button->setClickedHandler(nullptr);
        window->setReturnKeyHandler(nullptr);
        window->setEscapeKeyHandler(nullptr);
        WindowController::detachWindow(window);
    }
    if (m_view == &m_window->view)
        m_view = nullptr;
    m_window.reset();
}

CommandTarget* LoginCommander::commands()
{
    return m_seams.commandRoot ? m_seams.commandRoot : root();
}

void LoginCommander::makeOwnWindow()
{
    if (m_window || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    m_ownWindow = std::make_unique<LoginWindow>(nullptr);
    attachWindow(m_ownWindow.get());
    m_ownWindow->hide();
}

void LoginCommander::initialize()
{
    service_commands::showInitializingProgress(
        commands(), studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Login Window")));
    makeOwnWindow();
    // A window the hub shows already was filled in then, and may hold what the user typed since.
    if (!isWindowVisible(HubWindow::Login))
        fillRememberedUser();
    WindowController::initialize();
}

void LoginCommander::beforeShow(HubWindow window)
{
    if (window != HubWindow::Login)
        return;
    // Start-up shows the login window before the tree is initialized.
    makeOwnWindow();
    // The wait box was given up, or another way back to the login window was taken.
    abandonRequest();
    fillRememberedUser();
}

void LoginCommander::abandonRequest()
{
    if (!m_pending)
        return;
    log("LoginCommander: the login was cancelled");
    ++m_requestNumber;
    m_client.cancel();
    setRequestPending(false);
}

void LoginCommander::fillRememberedUser()
{
    if (!m_view || !m_seams.global)
        return;
    if (m_seams.global->getRememberUser()) {
        m_view->setUserName(QString::fromStdString(m_seams.global->getUserName()));
        m_view->setPassword(QString::fromStdString(m_seams.global->getPassword()));
        m_view->setRemember(true);
    } else {
        m_view->setRemember(false);
    }
    showWhatRememberKeeps();
}

void LoginCommander::fail(const char* logLine, const char* title, const char* text)
{
    if (logLine)
        log(logLine);
    service_commands::postMessage(studioText(title), studioText(text));
    service_commands::showWindows(commands(), HubWindow::Login);
}

void LoginCommander::failConnecting()
{
    fail("LoginCommander: connection or login failed", QT_TRANSLATE_NOOP("GlobalCommander", "Error"),
         QT_TRANSLATE_NOOP("GlobalCommander", "Connection failed"));
}

void LoginCommander::login()
{
    logIn(false);
}

void LoginCommander::logIn(bool forSession)
{
    if (!m_view || !m_seams.global)
        return;
    if (m_pending) {
        log("LoginCommander: a login is under way");
        return;
    }
    if (m_view->userName().trimmed().isEmpty()) {
        // The service answers an empty name as it answers a wrong password: nothing is sent.
        log("LoginCommander: no user name was entered; nothing is sent");
        service_commands::postMessage(
            studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Error")),
            studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Enter your user name to log in.")));
        service_commands::showWindows(commands(), HubWindow::Login);
        return;
    }
    const QString password = m_view->password();
    for (const QChar c : password) {
        if (c.unicode() > kHighestPasswordCode) {
            service_commands::postMessage(
                studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Invalid password format")),
                studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Your password must contain only latin letters||and "
                                                                "digits.||Please change your password and retry.")));
            service_commands::showWindows(commands(), HubWindow::Login);
            return;
        }
    }
    GetVisibleWindowsCmd visible;
    commands()->execCommand(&visible);
    // The login window, when it is up, stays up alone, its LOGIN disabled while the service is
    // asked: the wait box would cover its CANCEL, which must answer meanwhile.
    if (!(visible.windows & (HubWindow::WaitBox | HubWindow::Login)))
        service_commands::showWindows(commands(), HubWindow::WaitBox);
    m_onWaitBox = !(visible.windows & HubWindow::Login);
    service_commands::showInitializingProgress(
        commands(), studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Logging in")), m_onWaitBox);

    if (forSession) {
        m_seams.global->keepForSession("user_name", m_view->userName().toStdString());
        m_seams.global->keepForSession("password", password.toStdString());
    } else {
        m_seams.global->setUserName(m_view->userName().toStdString());
        const bool remember = m_view->rememberChecked();
        if (remember) {
            m_seams.global->setPassword(password.toStdString());
        } else {
            // Not remembered: the keyring is not asked (a fresh session's keyring would ask the
            // user for a password of its own); a copy remembered before is forgotten.
            if (m_seams.global->getRememberUser())
                m_seams.global->setPassword("");
            m_seams.global->keepForSession("password", password.toStdString());
        }
        m_seams.global->setRememberUser(remember);
    }

    if (m_seams.readGuide)
        m_client.setConfig(m_seams.readGuide());
    log("LoginCommander: try to connect to server");
    // The secrets are read here, on the GUI thread; the request thread gets copies.
    const std::string user = m_seams.global->getUserName();
    const std::string secret = m_seams.global->getPassword();
    auto answer = std::make_shared<std::optional<AuthAnswer>>(); // empty: no server answered
    runRequest(
        [this, answer, user, secret] {
            if (m_client.connect() == GuideError::None)
                *answer = m_client.authenticateUser(user, secret);
        },
        [this, answer] {
            if (!*answer) {
                failConnecting();
                return;
            }
            receiveChannels(**answer);
        });
}

void LoginCommander::receiveChannels(AuthAnswer answer)
{
    const std::string user = m_seams.global->getUserName();
    if (answer == AuthAnswer::Failed) {
        // No answer is no verdict on the password.
        failConnecting();
        return;
    }
    if (answer == AuthAnswer::Refused) {
        logf1("LoginCommander: user %s is not authorized", user);
        fail(nullptr, QT_TRANSLATE_NOOP("GlobalCommander", "Error"),
             QT_TRANSLATE_NOOP("GlobalCommander", "Login failed"));
        return;
    }
    service_commands::showInitializingProgress(
        commands(), studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Waiting for channels list")), m_onWaitBox);
    if (m_seams.saveAll)
        m_seams.saveAll();
    logf1("LoginCommander: user %s is authorized", user);
    struct Listing {
        ChannelInfoList channels;
        bool failed = true;
    };
    auto listing = std::make_shared<Listing>();
    const std::string secret = m_seams.global->getPassword();
    runRequest(
        [this, listing, user, secret] {
            m_client.close();
            m_client.connect();
            listing->channels = m_client.listChannels(user, secret, listing->failed);
        },
        [this, listing] {
            if (listing->failed) {
                fail("LoginCommander: channels list is not received", QT_TRANSLATE_NOOP("GlobalCommander", "Error"),
                     QT_TRANSLATE_NOOP("GlobalCommander",
                                       "Connection with server failed,||channels list is not received"));
                return;
            }
            if (m_seams.global->getRtmpQuorvanChannel().empty() && !listing->channels.empty())
                m_seams.global->setRtmpQuorvanChannel(listing->channels.front().shortName);
            completeLogin(listing->channels);
            LoadWebViewCmd load;
            commands()->execCommand(&load);
        });
}

void LoginCommander::settleComposition()
{
    if (!m_seams.compositionEnabled || !m_seams.compositionEnabled())
        return;
    log("Aero found.");
    auto switchOff = [this] {
        if (m_seams.setComposition && m_seams.setComposition(false))
            log("Disable Vista Aero");
    };
    const int checkAero = m_seams.global->getCheckaero();
    if (checkAero == CheckAeroSwitchOff) {
        switchOff();
        return;
    }
    if (checkAero == CheckAeroNever)
        return;
    MessageCheckBoxCmd question;
    question.title = studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Aero found"));
    question.text = studioText(QT_TRANSLATE_NOOP(
        "GlobalCommander", "Your computer is using the Aero scheme,||which lowers the screen broadcasting rate.||"
                           "Do you want to switch to Basic scheme?"));
    question.kind = MessageBoxKind::CheckQuestion;
    commands()->execCommand(&question);
    switch (question.result) {
    case CompositionYes:
        switchOff();
        break;
    case CompositionAlways:
        switchOff();
        m_seams.global->setCheckaero(CheckAeroSwitchOff);
        break;
    case CompositionNever:
        m_seams.global->setCheckaero(CheckAeroNever);
        break;
    default:
        break;
    }
}

void LoginCommander::completeLogin(ChannelInfoList channels)
{
    settleComposition();
    logf1("Channels received number: %d", static_cast<int>(channels.size()));
    ChannelsInfoCmd info(&channels);
    commands()->execCommand(&info);
    service_commands::showWindows(commands(), HubWindow::Main);
    ShowTrayIconCmd tray(true);
    commands()->execCommand(&tray);
    StartUpdateCmd update;
    commands()->execCommand(&update);
}

void LoginCommander::on(const LoginCmd& command)
{
    if (m_view) {
        m_view->setUserName(QString::fromStdString(command.userName));
        m_view->setPassword(QString::fromStdString(command.password));
        if (command.forSession)
            m_view->setRemember(false);
    }
    logIn(command.forSession);
}

void LoginCommander::quit()
{
    QuitCmd quit;
    commands()->execCommand(&quit);
}

void LoginCommander::openAccountPage(const char* path)
{
    QUrl url(m_seams.accountSite + path);
    QUrlQuery query;
    query.addQueryItem("affiliateid", "2001");
    query.addQueryItem("affiliatekey", m_seams.affiliateKey);
    url.setQuery(query);
    const bool web = url.scheme() == "https" || url.scheme() == "http";
    if (!web || !m_seams.openUrl || !m_seams.openUrl(url.toString(QUrl::FullyEncoded)))
        service_commands::postMessage(studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Error")),
                                      studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Unable to open web page")));
}

void LoginCommander::openRetrievePasswordPage()
{
    openAccountPage("/myaccount/retrievepassword");
}

void LoginCommander::openLaunchChannelPage()
{
    openAccountPage("/myaccount/launchchannel");
}

void LoginCommander::on(const QuitCmd&)
{
    // A request still under way must not hold the program's end.
    m_client.abort();
    if (m_view)
        m_view->close();
}

void LoginCommander::showWhatRememberKeeps()
{
    if (!m_view)
        return;
    QString note;
    // Only a ticked box asks the keyring (a fresh session's keyring is not woken otherwise).
    if (m_view->rememberChecked() && m_seams.global) {
        const os::Keyring::Status status = m_seams.global->secretsStorable();
        if (status == os::Keyring::Status::Unavailable)
            note = QCoreApplication::translate("LoginCommander", "No keyring here: the password is not kept");
        else if (status == os::Keyring::Status::NoStore)
            note = QCoreApplication::translate("LoginCommander", "No default keyring: the password is not kept");
        if (!note.isEmpty())
            log("LoginCommander: Remember me keeps no password here: " + note);
    }
    m_view->setRememberNote(note);
}
