#pragma once
// What the Direct3D 9 and 8 back ends' tests share: the studio stand-in, the back end, the
// game's library object and device, the probe's offsets taken before the agent attaches, and
// the frame buffers the studio is handed. Lib names the library:
//   Direct3D, Device, Parameters, BackEnd; create() -> Direct3D*; kGraphics; kFocus.
#include "platform/d3d/common/Faults.h"
#include "tests/ludocap/agent/StudioStandIn.h"
#include "tools/d3dgame/LegacyGame.h"

#include <gtest/gtest.h>

template <class Lib> class LegacyCapture : public ::testing::Test {
protected:
    using Device = typename Lib::Device;
    static constexpr d3d::HWND kFocus = Lib::kFocus;

    void SetUp() override
    {
        d3d::clearFaults();
        studio.enableGameMode();
        d3d = Lib::create();
        ASSERT_NE(d3d, nullptr);
        measureOffsets();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(g_Proc.OnDllProcessAttach("/g/game"));
    }
    // As the studio's probe: a device of its own, the tables' entries less the library's base.
    virtual void measureOffsets() = 0;
    // The game gives back its device and library; nothing of either may live on.
    void releaseGame()
    {
        d3d::release(device);
        d3d::release(d3d);
        EXPECT_EQ(d3d::liveObjects(), 0) << "the game's devices went with their last references";
    }
    Device* makeDevice(d3d::UINT w, d3d::UINT h, d3d::D3DFORMAT format, d3d::HWND focus, d3d::HWND window,
                       d3d::D3DMULTISAMPLE_TYPE samples = d3d::D3DMULTISAMPLE_NONE)
    {
        auto p = legacy_game::presentParameters<typename Lib::Parameters>(w, h, format, window, samples);
        Device* made = nullptr;
        EXPECT_EQ(d3d->CreateDevice(0, d3d::D3DDEVTYPE_HAL, focus, 0, &p, &made), d3d::S_OK);
        return made;
    }
    // The game's device, and the capture decided for its window.
    void startGame(int w, int h, d3d::D3DFORMAT format = d3d::D3DFMT_X8R8G8B8, d3d::HWND focus = kFocus,
                   d3d::HWND window = 0, d3d::D3DMULTISAMPLE_TYPE samples = d3d::D3DMULTISAMPLE_NONE)
    {
        width = w;
        height = h;
        device = makeDevice(d3d::UINT(w), d3d::UINT(h), format, focus, window, samples);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(g_Proc.OnWindowEvent(EventCreate, focus ? focus : window));
        ASSERT_TRUE(g_Proc.isStarted(Lib::kGraphics));
    }
    ludocap::SharedFrameBuffer& delivered()
    {
        return sg_SharedFrame->m_bufferIndex == 1 ? backEnd.frameBufferA() : backEnd.frameBufferB();
    }

    StudioStandIn studio;
    typename Lib::BackEnd backEnd;
    typename Lib::Direct3D* d3d = nullptr;
    Device* device = nullptr;
    int width = 0, height = 0;
};
