#pragma once
// A private runtime and data folder for the shared objects and agent logs of one benchmark run,
// removed at the end.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

struct PrivateFolders {
    PrivateFolders()
    {
        char pattern[] = "/tmp/gamecapture-bench-XXXXXX";
        root = ::mkdtemp(pattern) ? pattern : "/tmp";
        std::filesystem::create_directory(root + "/run");
        std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    }
    ~PrivateFolders()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string root;
};

inline PrivateFolders& folders()
{
    static PrivateFolders f;
    return f;
}
