#include "gamehost/QGameCaptureWidget.h"

#include "core/Log.h"
#include "ludocap/core/SharedObjects.h"
#include "ludocap/core/SharedSection.h"

#include <QSocketNotifier>
#include <cstring>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {
// The action words of the game shortcuts, by HotKeyID.
constexpr const char* kShortcutWords[HotKeyCount] = {"start record", "stop record", "switch hud",
                                                     "cam only",     "game only",   "2d mix",
                                                     "3d mix",       "switch interactive", "switch position"};

// A peer that is not the hooked game, once one is hooked, is not listened to.
bool fromHookedGame(int32_t senderPid)
{
    const uint32_t hooked = sg_SharedFrame->m_dwProcessId;
    return hooked == 0 || static_cast<uint32_t>(senderPid) == hooked;
}

std::string textUpToNul(const uint8_t* data, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && data[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(data), n);
}
} // namespace

QGameCaptureWidget::QGameCaptureWidget()
{
    if (m_window.listen(static_cast<uint32_t>(::getpid()))) {
        m_listenNotifier = std::make_unique<QSocketNotifier>(m_window.listenFd(), QSocketNotifier::Read);
        connect(m_listenNotifier.get(), &QSocketNotifier::activated, this, [this] { acceptPeers(); });
    } else {
        log("QGameCaptureWidget: the game-capture window could not be made");
    }
    m_chatSlot = makeMailslot(kChatMailslot);
    m_twitterSlot = makeMailslot(kTwitterMailslot);
    m_endedFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_endedFd >= 0) {
        m_endedNotifier = std::make_unique<QSocketNotifier>(m_endedFd, QSocketNotifier::Read);
        connect(m_endedNotifier.get(), &QSocketNotifier::activated, this, [this] {
            uint64_t reports = 0;
            if (::read(m_endedFd, &reports, sizeof reports) == sizeof reports)
                for (uint64_t i = 0; i < reports; ++i)
                    dispatch(ludocap::WindowMessage {ludocap::MsgWatchDogKillProcess});
        });
    }
}

QGameCaptureWidget::~QGameCaptureWidget()
{
    for (int* slot : {&m_chatSlot, &m_twitterSlot}) {
        if (*slot >= 0) {
            ::close(*slot);
            const std::string path = ludocap::objectPath(slot == &m_chatSlot ? kChatMailslot : kTwitterMailslot);
            if (!path.empty())
                ::unlink(path.c_str());
        }
        *slot = -1;
    }
    for (auto& [fd, notifier] : m_peers) {
        notifier.reset();
        ::close(fd);
    }
    m_peers.clear();
    m_listenNotifier.reset();
    m_endedNotifier.reset();
    if (m_endedFd >= 0)
        ::close(m_endedFd);
    m_window.close();
    sg_Dll->KeyboardHook_Uninstall();
    sg_Dll->HookCBT_Uninstall();
    sg_Dll->DestroyDll();
}

int QGameCaptureWidget::makeMailslot(const char* name)
{
    sockaddr_un address {};
    if (!ludocap::objectSocketAddress(name, address))
        return -1;
    ::unlink(address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void QGameCaptureWidget::setWatchDogHandlers(std::function<void(int)> start, std::function<void(int)> stop,
                                             std::function<void(int)> ended)
{
    onWatchDogStart = std::move(start);
    onWatchDogStop = std::move(stop);
    onGameProcessEnded = std::move(ended);
}

void QGameCaptureWidget::postGameProcessEnded()
{
    const uint64_t one = 1;
    if (m_endedFd < 0 || ::write(m_endedFd, &one, sizeof one) != sizeof one)
        log("QGameCaptureWidget: the end of the watched game could not be passed on");
}

void QGameCaptureWidget::acceptPeers()
{
    for (;;) {
        const int fd = m_window.acceptPeer();
        if (fd < 0)
            return;
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this, [this, fd] { readPeer(fd); });
        m_peers[fd] = std::move(notifier);
    }
}

void QGameCaptureWidget::readPeer(int fd)
{
    for (;;) {
        ludocap::WindowMessage message;
        const int rc = ludocap::WindowEndpoint::readMessage(fd, message);
        if (rc == 0)
            return;
        if (rc < 0) {
            // The notifier goes later: this call runs inside its own signal.
            auto found = m_peers.find(fd);
            if (found != m_peers.end()) {
                found->second->setEnabled(false);
                found->second.release()->deleteLater();
                m_peers.erase(found);
            }
            ::close(fd);
            return;
        }
        if (fromHookedGame(message.senderPid))
            dispatch(message);
    }
}

void QGameCaptureWidget::readMailslot(int fd, const std::function<void(const std::string&)>& handler)
{
    if (fd < 0)
        return;
    std::vector<uint8_t> buffer(kMaxMailslotMessage);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec part {buffer.data(), buffer.size()};
    msghdr msg {};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
    if (n < 0)
        return;
    const ucred* sender = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS)
            sender = reinterpret_cast<const ucred*>(CMSG_DATA(c));
    if (!sender || sender->uid != ::getuid() || !fromHookedGame(sender->pid))
        return;
    // The typed text is handed on, never logged.
    if (handler)
        handler(textUpToNul(buffer.data(), static_cast<std::size_t>(n)));
}

void QGameCaptureWidget::dispatch(const ludocap::WindowMessage& m)
{
    switch (m.message) {
    case ludocap::MsgWatchDog:
        if (m.wParam == 1) {
            if (onWatchDogStart)
                onWatchDogStart(static_cast<int>(m.lParam));
        } else if (onWatchDogStop) {
            onWatchDogStop(0);
        }
        break;
    case ludocap::MsgChatHistory:
        if (m.lParam == 0 && onChatHistoryRequest)
            onChatHistoryRequest();
        else if (m.lParam == 1 && onTwitterHistoryRequest)
            onTwitterHistoryRequest();
        break;
    case ludocap::MsgChannel:
        if (onChannelNameRequest)
            onChannelNameRequest();
        break;
    case ludocap::MsgWatchDogKillProcess:
        if (onGameProcessEnded)
            onGameProcessEnded(0);
        break;
    case ludocap::kCopyDataMessage:
        if (m.copyDataKind == ludocap::CopyDataAttached && onGameAttached)
            onGameAttached(true, textUpToNul(m.data, m.dataSize));
        else if (m.copyDataKind == ludocap::CopyDataDetached && onGameAttached)
            onGameAttached(false, std::string());
        else if (m.copyDataKind == ludocap::CopyDataCannotCapture && onGameCannotBeCaptured)
            onGameCannotBeCaptured(textUpToNul(m.data, m.dataSize));
        break;
    case ludocap::MsgNewChat:
        log("QGameCaptureWidget::winEvent WM_USER_NEW_CHAT");
        log("InteractiveEventFromGame (chat or twitter)");
        if (m.lParam == 0) {
            log("OnChatMessageFromGame");
            readMailslot(m_chatSlot, onGameChatText);
        } else if (m.lParam == 1) {
            log("OnTwitterMessageFromGame");
            readMailslot(m_twitterSlot, onGameTwitterText);
        }
        break;
    case ludocap::MsgGameKeyboardShortcut:
        if (m.lParam >= 0 && m.lParam < HotKeyCount) {
            log(std::string("QGameCaptureWidget::winEvent WM_GAME_KEYBOARD_SHORTCUT ") + kShortcutWords[m.lParam]);
            if (onShortcut[m.lParam])
                onShortcut[m.lParam]();
        }
        break;
    default:
        break;
    }
}

void QGameCaptureWidget::OnChatMessage(const QString& user_name, const QString& message)
{
    if (onPageChatMessage)
        onPageChatMessage((user_name + " : " + message).toStdString());
}

void QGameCaptureWidget::OnTwitterLogin(const QString& result)
{
    if (onTwitterLoginResult)
        onTwitterLoginResult(result == QLatin1String("success"));
}
