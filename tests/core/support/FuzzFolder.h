#pragma once
// The private folder of a fuzz target's files, made once and removed at exit; in memory where
// it can be (every save is flushed to disk). Its path ends with "/".
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fuzzsupport {

struct Folder {
    explicit Folder(const char* name)
    {
        std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        pattern += std::string("/") + name + "-XXXXXX";
        std::vector<char> chars(pattern.begin(), pattern.end());
        chars.push_back('\0');
        const char* made = mkdtemp(chars.data());
        if (!made)
            std::abort();
        path = std::string(made) + "/";
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

} // namespace fuzzsupport
