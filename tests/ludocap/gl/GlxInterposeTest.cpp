// The agent library as a game meets it: the GLX functions it puts in front of the game's own,
// also when the game asks for them by name.
#include <gtest/gtest.h>
// After gtest: X11's macros (None, Bool) clash with its names.
#include <GL/glx.h>
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

using GetProcAddress = void (*(*)(const GLubyte*))();

class GlxInterposeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_agent = ::dlopen((std::string(STREVIX_BINARY_DIR) + "/bin/libludocap.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_agent, nullptr) << ::dlerror();
        m_getProcAddress = reinterpret_cast<GetProcAddress>(::dlsym(m_agent, "glXGetProcAddressARB"));
        ASSERT_NE(m_getProcAddress, nullptr);
    }
    void* agentSymbol(const char* name) const { return ::dlsym(m_agent, name); }
    void* byName(const char* name) const
    {
        return reinterpret_cast<void*>(m_getProcAddress(reinterpret_cast<const GLubyte*>(name)));
    }
    void* m_agent = nullptr;
    GetProcAddress m_getProcAddress = nullptr;
};

TEST_F(GlxInterposeTest, AskingByNameGivesTheAgentsDetours)
{
    for (const char* name : {"glXSwapBuffers", "glXMakeCurrent", "glXDestroyContext", "glXGetProcAddress",
                             "glXGetProcAddressARB"}) {
        ASSERT_NE(agentSymbol(name), nullptr) << name;
        EXPECT_EQ(byName(name), agentSymbol(name)) << name;
    }
}

TEST_F(GlxInterposeTest, OtherNamesAreTheGamesOwn)
{
    void* real = reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryDrawable")));
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(byName("glXQueryDrawable"), real);
    EXPECT_EQ(agentSymbol("glXQueryDrawable"), nullptr) << "the agent exports only its detours";
}
// A game that asks a GL library for its GLX functions by name and version (dlvsym) gets the
// agent's detours, and the agent's detour then ends in the function the library gave; every
// other name, and the searches of the whole process, are the loader's own answers.
TEST_F(GlxInterposeTest, ALookupByVersionOnTheLibrarysHandleGivesTheDetourThatEndsInTheLibrarysFunction)
{
    using Dlvsym = void* (*)(void*, const char*, const char*);
    const auto agentDlvsym = reinterpret_cast<Dlvsym>(agentSymbol("dlvsym"));
    ASSERT_NE(agentDlvsym, nullptr) << "the agent puts a dlvsym in front of the C library's";
    void* gl = ::dlopen(VERSIONED_GLX_FIXTURE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(gl, nullptr) << ::dlerror();
    void* own = ::dlvsym(gl, "glXSwapBuffers", "FIXTURE_GLX_1");
    ASSERT_NE(own, nullptr) << "the library's versioned function";

    void* found = agentDlvsym(gl, "glXSwapBuffers", "FIXTURE_GLX_1");
    EXPECT_EQ(found, agentSymbol("glXSwapBuffers"));
    EXPECT_NE(found, own);
    auto* swaps = static_cast<int*>(::dlvsym(gl, "fixtureSwaps", "FIXTURE_GLX_1"));
    ASSERT_NE(swaps, nullptr);
    reinterpret_cast<void (*)(Display*, GLXDrawable)>(found)(nullptr, 0);
    EXPECT_EQ(*swaps, 1) << "the detour ends in the library's function";

    EXPECT_EQ(agentDlvsym(gl, "fixtureOther", "FIXTURE_GLX_1"), ::dlvsym(gl, "fixtureOther", "FIXTURE_GLX_1"));
    EXPECT_EQ(agentDlvsym(gl, "glXSwapBuffers", "NO_SUCH_VERSION"), nullptr) << "what the library lacks";
    EXPECT_EQ(agentDlvsym(RTLD_DEFAULT, "malloc", "GLIBC_2.2.5"), ::dlvsym(RTLD_DEFAULT, "malloc", "GLIBC_2.2.5"));
    ::dlclose(gl);
}

// A program whose sanitizer runtime asks for dlsym before its own start-up is done, and before
// the agent's: it starts, runs to its end and finds through the agent's dlsym what it asks for.
TEST(GlxInterposeSanitizedTest, AProgramBuiltWithAddressSanitizerRunsWithTheAgentPreloaded)
{
    const std::string command = "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 LD_PRELOAD=" +
                                std::string(STREVIX_BINARY_DIR) + "/bin/libludocap.so " SANITIZED_PROGRAM_FIXTURE " 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string printed;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out))
        printed += buffer;
    const int status = ::pclose(out);
    ASSERT_TRUE(WIFEXITED(status)) << "the program died: signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                   << "\n" << printed;
    EXPECT_EQ(WEXITSTATUS(status), 0) << printed;
    EXPECT_EQ(printed, "sanitized next handle\n") << "the agent's detour by the GL library's handle";
}
} // namespace
