#pragma once
// Points the private folder of shared objects (and the agent's log folder) at fresh temporary
// folders for one test, so tests never meet each other's objects or the user's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class RuntimeFolder {
public:
    RuntimeFolder()
    {
        char pattern[] = "/tmp/ludocap-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        m_root = made ? made : "/tmp";
        std::filesystem::create_directory(m_root + "/run");
        std::filesystem::permissions(m_root + "/run", std::filesystem::perms::owner_all);
        saveAndSet("XDG_RUNTIME_DIR", m_root + "/run", m_oldRuntime, m_hadRuntime);
        saveAndSet("XDG_DATA_HOME", m_root + "/data", m_oldData, m_hadData);
    }
    ~RuntimeFolder()
    {
        restore("XDG_RUNTIME_DIR", m_oldRuntime, m_hadRuntime);
        restore("XDG_DATA_HOME", m_oldData, m_hadData);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    std::string objects() const { return m_root + "/run/strevix/"; }
    std::string logs() const { return m_root + "/data/Strevix/GameCapture/"; }
    const std::string& root() const { return m_root; }

private:
    static void saveAndSet(const char* name, const std::string& value, std::string& old, bool& had)
    {
        const char* current = std::getenv(name);
        had = current != nullptr;
        old = current ? current : "";
        ::setenv(name, value.c_str(), 1);
    }
    static void restore(const char* name, const std::string& old, bool had)
    {
        if (had)
            ::setenv(name, old.c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::string m_root;
    std::string m_oldRuntime, m_oldData;
    bool m_hadRuntime = false, m_hadData = false;
};
