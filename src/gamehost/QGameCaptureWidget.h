#pragma once
// The studio's receiving end for the agent: the game-capture "window" (a socket the agent's
// messages arrive on, read on the GUI thread), the two mailslots of typed chat and Twitter text
// (datagram sockets), and the web page's chat and Twitter login events. It decides nothing: each
// event calls a replaceable handler, and an empty handler is skipped.
#include "ludocap/core/WindowMessages.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;

class QGameCaptureWidget : public QObject {
    Q_OBJECT
public:
    // The mailslots' names, as the agent opens them.
    static constexpr const char* kChatMailslot = ludocap::kChatMailslot;
    static constexpr const char* kTwitterMailslot = ludocap::kTwitterMailslot;
    static constexpr std::size_t kMaxMailslotMessage = 65536;

    QGameCaptureWidget();
    ~QGameCaptureWidget() override;

    // The window id the agent sends to (0 when the socket could not be made).
    uint32_t windowId() const { return m_window.window(); }

    std::function<void(int)> onWatchDogStart, onWatchDogStop, onGameProcessEnded;
    std::function<void(bool, const std::string&)> onGameAttached;
    // The hooked game's frames cannot be read, and why.
    std::function<void(const std::string&)> onGameCannotBeCaptured;
    std::function<void(const std::string&)> onPageChatMessage, onGameChatText, onGameTwitterText;
    std::function<void()> onChannelNameRequest, onChatHistoryRequest, onTwitterHistoryRequest;
    std::function<void(bool)> onTwitterLoginResult;
    // The nine game shortcuts, by HotKeyID.
    std::function<void()> onShortcut[9];

    void setWatchDogHandlers(std::function<void(int)> start, std::function<void(int)> stop,
                             std::function<void(int)> ended);
    // One agent message, as it arrives (tests call it directly).
    void dispatch(const ludocap::WindowMessage& message);
    // The watchdog's report, from its thread: handled on the GUI thread.
    void postGameProcessEnded();

public slots:
    void OnChatMessage(const QString& user_name, const QString& message);
    void OnTwitterLogin(const QString& result);

private:
    void acceptPeers();
    void readPeer(int fd);
    void readMailslot(int fd, const std::function<void(const std::string&)>& handler);
    int makeMailslot(const char* name);

    ludocap::WindowEndpoint m_window;
    std::unique_ptr<QSocketNotifier> m_listenNotifier;
    std::map<int, std::unique_ptr<QSocketNotifier>> m_peers;
    int m_chatSlot = -1;
    int m_twitterSlot = -1;
    // The watchdog's reports cross from its thread to the GUI thread through this counter.
    int m_endedFd = -1;
    std::unique_ptr<QSocketNotifier> m_endedNotifier;
};
