#pragma once
// The studio's side of the contract, as far as the agent's tests need it: the shared section,
// the master window, the events, and a fake back end the driver runs on.
#include "tests/ludocap/core/RuntimeFolder.h"
#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/core/AgentHandles.h"
#include "ludocap/core/SharedObjects.h"
#include "ludocap/core/WindowMessages.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>
#include <vector>

class StudioStandIn {
public:
    static constexpr uint32_t kWindow = 777;

    StudioStandIn()
    {
        EXPECT_TRUE(section.create());
        sg_Dll->InitDll();
        sg_SharedFrame->Create(false);
        EXPECT_TRUE(window.listen(kWindow));
        EXPECT_TRUE(setHotKeys.create(ludocap::kSetLocalHotKeysEvent, true, true));
        EXPECT_TRUE(unsetHotKeys.create(ludocap::kUnsetLocalHotKeysEvent, true, false));
    }
    ~StudioStandIn()
    {
        g_Proc.clear();
        ludocap::disconnectWindow();
        for (int fd : peers)
            ::close(fd);
    }
    void enableGameMode()
    {
        sg_Dll->SetGameMode(true);
        sg_Dll->InitMasterWnd(kWindow);
        sg_SharedFrame->Create(false);
        EXPECT_TRUE(gameHooked.create(ludocap::kGameHookedEvent, true, true));
    }
    void startCapture()
    {
        EXPECT_TRUE(sendReady.create(ludocap::kSendReadyEvent, false, false));
        EXPECT_TRUE(gameReady.create(ludocap::kGameReadyEvent, false, false));
        EXPECT_TRUE(connect.create(ludocap::kConnectEvent, false, false));
        EXPECT_TRUE(disconnect.create(ludocap::kDisconnectEvent, false, false));
        sg_Dll->put_RecordStart(true);
    }
    // Every message the window received within ms.
    std::vector<ludocap::WindowMessage> messages(int ms = 200)
    {
        std::vector<ludocap::WindowMessage> got;
        for (;;) {
            std::vector<pollfd> fds {{window.listenFd(), POLLIN, 0}};
            for (int fd : peers)
                fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), ms) <= 0)
                return got;
            if (fds[0].revents & POLLIN) {
                const int peer = window.acceptPeer();
                if (peer >= 0)
                    peers.push_back(peer);
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                ludocap::WindowMessage m;
                if ((fds[i].revents & POLLIN) && ludocap::WindowEndpoint::readMessage(fds[i].fd, m) == 1)
                    got.push_back(m);
            }
        }
    }

    // The hot-key ids the game sent within ms, in order.
    std::vector<int64_t> shortcuts(int ms = 50)
    {
        std::vector<int64_t> ids;
        for (const ludocap::WindowMessage& m : messages(ms))
            if (m.message == ludocap::MsgGameKeyboardShortcut)
                ids.push_back(m.lParam);
        return ids;
    }

    RuntimeFolder folder;
    ludocap::SharedSectionMapping section;
    ludocap::WindowEndpoint window;
    std::vector<int> peers;
    ludocap::NamedEvent setHotKeys, unsetHotKeys, gameHooked, sendReady, gameReady, connect, disconnect;
};

// A back end over a pretend library: a window of a set size, frames filled with a pattern.
class FakeGraphX : public CKestruneGraphX {
public:
    explicit FakeGraphX(KESTRUNE_GRAPHX_TYPE type = GRAPHX_OPENGL) : m_type(type) { registerBackEnd(type, this); }
    ~FakeGraphX() override { registerBackEnd(m_type, nullptr); }

    long GetFrame(ludocap::SharedFrameBuffer& buffer, int) override
    {
        uint8_t* view = buffer.frameView();
        if (!view || failReads)
            return static_cast<long>(static_cast<int32_t>(0x80004005u));
        std::fill(view, view + buffer.frameBytes(), static_cast<uint8_t>(deliveryCount()));
        ++frames;
        return 0;
    }
    long GetFrameRing(ludocap::SharedFrameBuffer& buffer, int flags) override { return GetFrame(buffer, flags); }
    bool HookFunctions() override { return hookWorks; }
    uint32_t GetFrameInfo(FrameSize& out) override
    {
        out = size;
        return windowId;
    }
    void InitCaps() override { sg_Dll->SetBPP(24); }
    const char* GetDllName() const override { return loaded ? "libc.so.6" : "libnot-loaded-here.so"; }

    FrameSize size {640, 480};
    uint32_t windowId = 5;
    bool hookWorks = true;
    bool loaded = true;
    bool failReads = false; // every read of the game's picture fails
    int frames = 0;

private:
    KESTRUNE_GRAPHX_TYPE m_type;
};
