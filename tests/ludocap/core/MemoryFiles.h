#pragma once
// Memory files as a game could make its frame files, sealed or not, and the way any process of
// the user reaches one that this process holds.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// A memory file labelled name, made with flags (beside MFD_CLOEXEC) and then given seals, mapped
// for writing.
struct MemoryFile {
    MemoryFile(const char* name, std::size_t bytes, unsigned flags, int seals, mode_t mode = 0600)
        : fd(::memfd_create(name, MFD_CLOEXEC | flags)), size(bytes)
    {
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::fchmod(fd, mode), 0);
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        if (seals != 0) {
            EXPECT_EQ(::fcntl(fd, F_ADD_SEALS, seals), 0);
        }
        void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        data = view == MAP_FAILED ? nullptr : static_cast<uint8_t*>(view);
    }
    ~MemoryFile()
    {
        if (data)
            ::munmap(data, size);
        ::close(fd);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    int fd;
    std::size_t size;
    uint8_t* data = nullptr;
};

// "/proc/self/fd/<n>" of the first descriptor of the memory file labelled name, or empty: a path
// that opens, and truncates, the file itself.
inline std::string descriptorPathOf(const std::string& name)
{
    const std::string wanted = "/memfd:" + name + " (deleted)";
    for (int fd = 0; fd < 4096; ++fd) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        char link[512] = {};
        if (::readlink(path.c_str(), link, sizeof link - 1) > 0 && wanted == link)
            return path;
    }
    return {};
}
