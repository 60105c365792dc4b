#include "ui/services/DownloadFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder is the user's alone: a real directory (not a link), owned by the user, open to
// nobody else.
bool isPrivateFolder(const std::string& path, std::string& error)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        error = path + " is not a folder of this user's alone";
        return false;
    }
    return true;
}

} // namespace

std::string privateDownloadFolder(std::string& error)
{
    error.clear();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        const std::string folder = std::string(runtime) + "/strevix-downloads";
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = folder + ": " + std::strerror(errno);
            return {};
        }
        return isPrivateFolder(folder, error) ? folder : std::string();
    }
    // Without a runtime folder: one fresh folder per process in the temporary folder.
    static std::mutex mutex;
    static std::string made;
    std::lock_guard<std::mutex> lock(mutex);
    if (made.empty() || !isPrivateFolder(made, error)) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/strevix-downloads-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            error = pattern + ": " + std::strerror(errno);
            return {};
        }
        made = pattern;
    }
    error.clear();
    return made;
}
