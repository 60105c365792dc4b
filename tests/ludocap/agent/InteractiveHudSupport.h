#pragma once
// What the tests of an interactive HUD share: the player's mouse scripted through the simulated
// system mouse (moved and clicked between the game's frames), the studio's chat channel as a
// socket that receives the sent lines, and the colour of the game's picture under the dimmer.
#include "StudioStandIn.h"

#include "ludocap/agent/DIWrapper.h"
#include "ludocap/agent/KeyboardHook.h"
#include "ludocap/core/SharedObjects.h"
#include "ludocap/core/WindowMessages.h"
#include "platform/d3d/dinput8/DInput8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A game whose HUD the player may work with, while it lives: the interactive HUD allowed and
// shown (interactive mode itself, which the game's first frame switches off, is the test's to
// turn on); everything put back after, the typed text emptied.
class InteractiveSettings {
public:
    InteractiveSettings()
    {
        ludocap::typedText().clear();
        sg_Dll->AllowAllInteractive(true);
        sg_Dll->SetHUDVisible(true);
    }
    ~InteractiveSettings()
    {
        sg_Dll->SetInteractiveMode(false);
        sg_Dll->SetHUDVisible(false);
        sg_Dll->AllowAllInteractive(false);
        ludocap::typedText().clear();
    }
    InteractiveSettings(const InteractiveSettings&) = delete;
    InteractiveSettings& operator=(const InteractiveSettings&) = delete;
};

// The player's mouse: while it lives, every mouse of the simulated DirectInput reads it.
class ScriptedMouse {
public:
    // frame: the game draws and presents its next frame (the HUD reads the mouse once in it).
    explicit ScriptedMouse(std::function<void()> frame) : m_frame(std::move(frame))
    {
        state() = {};
        d3d::setPointerSource([](d3d::PointerState& s) {
            s = state();
            return true;
        });
        diWrapper().resetCursor();
        diWrapper().setGameInFront({});
    }
    ~ScriptedMouse()
    {
        diWrapper().UninstallDI();
        d3d::setPointerSource({});
    }
    ScriptedMouse(const ScriptedMouse&) = delete;
    ScriptedMouse& operator=(const ScriptedMouse&) = delete;

    // The HUD cursor moved to (x, y), in one frame.
    void moveTo(int x, int y)
    {
        state().x += x - diWrapper().mouseX();
        state().y += y - diWrapper().mouseY();
        m_frame();
        EXPECT_EQ(diWrapper().mouseX(), x);
        EXPECT_EQ(diWrapper().mouseY(), y);
    }
    // There, then the button pressed in one frame and released (the click) in the next.
    void clickAt(int x, int y)
    {
        moveTo(x, y);
        state().buttons = 1;
        m_frame();
        state().buttons = 0;
        m_frame();
    }

private:
    static d3d::PointerState& state()
    {
        static d3d::PointerState pointer;
        return pointer;
    }
    std::function<void()> m_frame;
};

// The studio's end of a channel (the chat or the Twitter mailslot): the lines the agent sends.
class StudioChannel {
public:
    StudioChannel(StudioStandIn& studio, const char* mailslot) : m_studio(studio)
    {
        EXPECT_TRUE(ludocap::objectSocketAddress(mailslot, m_address));
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&m_address), sizeof m_address), 0);
        m_studio.messages(20);
    }
    // Closed and its name taken away: afterwards nobody listens on the channel.
    ~StudioChannel()
    {
        ::close(m_fd);
        ::unlink(m_address.sun_path);
    }
    StudioChannel(const StudioChannel&) = delete;
    StudioChannel& operator=(const StudioChannel&) = delete;

    // The next line sent, as written (its NUL included); empty when none is waiting.
    std::string take()
    {
        char got[512];
        const ssize_t n = ::recv(m_fd, got, sizeof got, MSG_DONTWAIT);
        return n > 0 ? std::string(got, static_cast<std::size_t>(n)) : std::string();
    }
    // The studio's notices of a new line since the last look.
    int notices()
    {
        int count = 0;
        for (const ludocap::WindowMessage& m : m_studio.messages(50))
            count += m.message == ludocap::MsgNewChat;
        return count;
    }

private:
    StudioStandIn& m_studio;
    sockaddr_un m_address {};
    int m_fd = -1;
};

// A 0xRRGGBB colour of the game under the HUD's dimmer (black at alpha 0x88 over it).
inline uint32_t dimmedColour(uint32_t c)
{
    uint32_t out = 0;
    for (int shift : {0, 8, 16})
        out |= ((((c >> shift) & 0xFF) * (255 - 0x88) + 127) / 255) << shift;
    return out;
}

// Two 0xRRGGBB colours within 2 in every channel.
inline bool nearColour(uint32_t a, uint32_t b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2)
            return false;
    return true;
}
