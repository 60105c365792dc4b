#pragma once
// What the Direct3D 9 and 8 back ends' tests share: the studio stand-in, the back end, the
// game's library object and device, the probe's offsets taken before the agent attaches, and
// the frame buffers the studio is handed. Lib names the library:
//   Direct3D, Device, Parameters, BackEnd; create() -> Direct3D*; kGraphics; kFocus; kModule.
#include "platform/d3d/common/Faults.h"
#include "tests/ludocap/agent/StudioStandIn.h"
#include "tools/d3dgame/LegacyGame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <string>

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
    // Offsets of another build of the library, for the method in slot (logged as logName): one
    // byte into the method, the device's interface table (data), past the library's end. Each
    // is refused with a line in the game's log, and neither the method nor the bytes at the
    // wrong place change; with the offset measured again the game still presents.
    void expectForeignOffsetsRefused(HookOffsetSlot slot, const std::string& logName)
    {
        void* module = ::dlopen(Lib::kModule, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr);
        auto* base = static_cast<uint8_t*>(d3d::moduleLoadAddress(module));
        ::dlclose(module);
        width = 64;
        height = 48;
        if (!device)
            device = makeDevice(64, 48, d3d::D3DFMT_X8R8G8B8, kFocus, 0);
        ASSERT_NE(device, nullptr);
        const uint32_t measured = sg_Dll->hookOffset(slot);
        const auto table = static_cast<uint32_t>(*reinterpret_cast<uint8_t**>(device) - base);
        const struct {
            const char* name;
            uint32_t offset;
            bool inModule;
        } cases[] = {
            {"one byte into the method", measured + 1, true},
            {"the interface table", table, true},
            {"past the library", 0x7FFF0000u, false},
        };
        using Bytes = std::array<uint8_t, 16>;
        const auto bytesAt = [](const uint8_t* at) {
            Bytes b;
            std::memcpy(b.data(), at, b.size());
            return b;
        };
        const Bytes method = bytesAt(base + measured);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            sg_Dll->setHookOffset(slot, c.offset);
            const Bytes there = c.inModule ? bytesAt(base + c.offset) : Bytes {};
            ASSERT_TRUE(backEnd.FindDll(Lib::kModule));
            EXPECT_FALSE(backEnd.HookFunctions());
            EXPECT_FALSE(g_Proc.OnWindowEvent(EventCreate, kFocus));
            EXPECT_EQ(bytesAt(base + measured), method) << "the method is left as it was";
            if (c.inModule) {
                EXPECT_EQ(bytesAt(base + c.offset), there) << "nothing is written at the wrong place";
            }
            char line[160];
            std::snprintf(line, sizeof line, "%s: offset 0x%x is ", logName.c_str(), c.offset);
            EXPECT_NE(agentLog().find(line), std::string::npos) << line;
        }
        sg_Dll->setHookOffset(slot, measured);
        EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), d3d::S_OK);
    }
    std::string agentLog() const
    {
        std::ifstream in(studio.folder.logs() + "GCapture_game.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
