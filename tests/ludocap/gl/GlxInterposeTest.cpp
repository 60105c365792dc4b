// The agent library as a game meets it: the GLX functions it puts in front of the game's own,
// also when the game asks for them by name.
#include <gtest/gtest.h>
// After gtest: X11's macros (None, Bool) clash with its names.
#include <GL/glx.h>
#include <dlfcn.h>

#include <string>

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
} // namespace
