// Where a hook may go in a loaded module, checked on the simulated Direct3D 9 library as the game
// loads it: the offsets of its methods pass, offsets of another build (one byte off, past the
// module, in its data) are refused before the library is touched; a stripped copy keeps the
// checks that need no symbols.
#include "ludocap/hook/ModuleCode.h"

#include "platform/d3d/d3d9/D3d9.h"
#include "tests/ludocap/hook/HookTestSupport.h"
#include "tools/d3dgame/LegacyGame.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <string>

using namespace d3d;
using ludocap::CodeTargetFault;
using ludocap::SymbolCheck;

namespace {

uintptr_t loadAddress(void* module)
{
    return reinterpret_cast<uintptr_t>(moduleLoadAddress(module));
}

class ModuleCode : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = ::dlopen("d3d9.dll", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr) << "the test links the library as a game does";
        d3d = Direct3DCreate9(D3D_SDK_VERSION_9);
        ASSERT_NE(d3d, nullptr);
        auto p = legacy_game::presentParameters<D3DPRESENT_PARAMETERS>(64, 64, D3DFMT_X8R8G8B8);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 5, 0, &p, &device), S_OK);
        present = legacy_game::probeOffset(device, &IDirect3DDevice9::Present);
        reset = legacy_game::probeOffset(device, &IDirect3DDevice9::Reset);
        ASSERT_NE(present, 0u);
        ASSERT_NE(reset, 0u);
    }
    void TearDown() override
    {
        release(device);
        release(d3d);
        if (module)
            ::dlclose(module);
    }

    void* module = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    uint32_t present = 0, reset = 0;
};

TEST_F(ModuleCode, TheLibrarysMethodsAreTargetsAndOffsetsOfAnotherBuildAreNot)
{
    const uintptr_t base = loadAddress(module);
    // The device's interface table is data of the library; so is its ELF header at offset 0.
    const auto table = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(*reinterpret_cast<void**>(device)) - base);
    const struct {
        const char* name;
        uint32_t offset;
        CodeTargetFault fault;
    } cases[] = {
        {"Present", present, CodeTargetFault::None},
        {"Reset", reset, CodeTargetFault::None},
        {"Present one byte on", present + 1, CodeTargetFault::InsideFunction},
        {"Reset four bytes on", reset + 4, CodeTargetFault::InsideFunction},
        {"the interface table", table, CodeTargetFault::NotCode},
        {"the header", 0x40, CodeTargetFault::NotCode},
        {"no offset", 0, CodeTargetFault::ZeroOffset},
        {"past the module", 0x7FFF0000u, CodeTargetFault::OutsideModule},
        {"the last offset", 0xFFFFFFFFu, CodeTargetFault::OutsideModule},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ludocap::CodeTarget target = ludocap::codeTargetAt(module, c.offset);
        EXPECT_EQ(target.fault, c.fault) << ludocap::codeTargetFaultText(target.fault);
        if (c.fault == CodeTargetFault::None) {
            EXPECT_EQ(target.address, reinterpret_cast<void*>(base + c.offset));
            EXPECT_EQ(target.symbols, SymbolCheck::FunctionStart);
        } else {
            EXPECT_EQ(target.address, nullptr);
        }
    }
    EXPECT_EQ(ludocap::codeTargetAt(nullptr, present).fault, CodeTargetFault::NoModule);
}

TEST_F(ModuleCode, ARefusedOffsetIsLoggedWithTheMethodAndTheReason)
{
    hooktest::LoggedErrors errors;
    EXPECT_EQ(ludocap::checkedCodeTarget(module, present + 1, "Test 'Present'"), nullptr);
    EXPECT_NE(errors.lines().find("Test 'Present': offset 0x" + [&] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", present + 1);
        return std::string(hex);
    }() + " is inside a function, not at its start, not hooked."), std::string::npos)
        << errors.lines();
    EXPECT_EQ(ludocap::checkedCodeTarget(module, present, "Test 'Present'"), reinterpret_cast<void*>(loadAddress(module) + present));
}

// Without the full symbol table the exported symbols, the segments and the decoder decide: a
// method that is not exported still passes, a place inside an exported function does not, and
// what lies outside the code is still refused.
TEST_F(ModuleCode, AStrippedLibraryIsCheckedByItsExportsSegmentsAndTheDecoder)
{
    void* stripped = ::dlopen(STRIPPED_D3D9, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(stripped, nullptr) << ::dlerror();
    ASSERT_NE(stripped, module) << "a copy of its own";
    const ludocap::CodeTarget method = ludocap::codeTargetAt(stripped, present);
    EXPECT_EQ(method.fault, CodeTargetFault::None);
    EXPECT_EQ(method.symbols, SymbolCheck::Uncovered);
    EXPECT_EQ(method.address, reinterpret_cast<void*>(loadAddress(stripped) + present));
    const auto exported =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&d3d9_sim::presentCount) - loadAddress(module));
    const ludocap::CodeTarget start = ludocap::codeTargetAt(stripped, exported);
    EXPECT_EQ(start.fault, CodeTargetFault::None);
    EXPECT_EQ(start.symbols, SymbolCheck::FunctionStart);
    EXPECT_EQ(ludocap::codeTargetAt(stripped, exported + 1).fault, CodeTargetFault::InsideFunction);
    EXPECT_EQ(ludocap::codeTargetAt(stripped, 0x40).fault, CodeTargetFault::NotCode);
    EXPECT_EQ(ludocap::codeTargetAt(stripped, 0x7FFF0000u).fault, CodeTargetFault::OutsideModule);
    ::dlclose(stripped);
}

} // namespace
