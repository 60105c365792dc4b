#pragma once
// Messages between the agent in a game and the studio's game-capture window. A "window" is a
// SOCK_SEQPACKET socket "window-<id>" in the private folder; one record per message. Posted
// messages do not wait; sent ones wait for the window's answer, at most a time-out, so a busy
// studio never freezes a game. The window checks every peer with SO_PEERCRED (same user).
#include "platform/regmsg/RegisteredMessages.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ludocap {

// The registered messages are the system table's (platform/regmsg), named here as the agent
// and the studio's game-capture window use them.
using enum regmsg::Message;

constexpr uint32_t kCopyDataMessage = 0x4A;
// COPYDATA kinds the agent sends. CopyDataCannotCapture: the game was found but its frames
// cannot be read; its data is the reason, a text of at most kAttachedNameSize bytes.
enum CopyDataKind : uint32_t { CopyDataAttached = 1, CopyDataDetached = 2, CopyDataCannotCapture = 3 };
constexpr std::size_t kAttachedNameSize = 260;
constexpr std::size_t kMaxMessageData = 1024;

struct WindowMessage {
    uint32_t message = 0;
    uint32_t wParam = 0;
    int64_t lParam = 0;
    uint32_t copyDataKind = 0;
    uint32_t dataSize = 0;
    uint8_t data[kMaxMessageData] = {};
    // Filled by the receiving window from the connection's credentials.
    int32_t senderPid = 0;
};

// The studio's two mailslots (datagram sockets) of text typed in the HUD: chat and Twitter.
inline constexpr const char* kChatMailslot = "mailslot-kr_4DF7F800-C620-4149-B17C-BD57914D23A3";
inline constexpr const char* kTwitterMailslot = "mailslot-kr_0DDAB0E2-A4FE-45c1-A8A3-EF8905DABC59";

// Time a send from inside a game waits for the studio at most.
constexpr unsigned kSendTimeoutMs = 200;

// The socket name of a window id ("window-<id>").
std::string windowSocketName(uint32_t window);
// True while the window's socket exists.
bool isWindow(uint32_t window);

// The game's side: one connection per process, made on first use and again after a failure.
bool postWindowMessage(uint32_t window, uint32_t message, uint32_t wParam, int64_t lParam);
bool sendWindowMessage(uint32_t window, uint32_t message, uint32_t wParam, int64_t lParam,
                       unsigned timeoutMs = kSendTimeoutMs);
bool sendCopyData(uint32_t window, uint32_t kind, const void* data, std::size_t size,
                  unsigned timeoutMs = kSendTimeoutMs);
// Drops this process's connection (tests, and a game that lets the studio go).
void disconnectWindow();

// The studio's side: a listening window. The owner watches the descriptors and calls the
// accept and read members when they are readable.
class WindowEndpoint {
public:
    WindowEndpoint() = default;
    ~WindowEndpoint() { close(); }
    WindowEndpoint(const WindowEndpoint&) = delete;
    WindowEndpoint& operator=(const WindowEndpoint&) = delete;

    bool listen(uint32_t window);
    void close();
    uint32_t window() const { return m_window; }
    int listenFd() const { return m_listenFd; }
    // Accepts one pending peer of this user; -1 when none, or a peer of another user (closed).
    int acceptPeer();
    // Reads one record from a peer. 1: a message; 0: nothing complete yet; -1: the peer left or
    // sent a malformed record (the caller closes the descriptor). A sent message is answered
    // on receipt: records of one connection are handled in order, so nothing overtakes it.
    static int readMessage(int fd, WindowMessage& out);

private:
    int m_listenFd = -1;
    uint32_t m_window = 0;
    std::string m_path;
};

} // namespace ludocap
