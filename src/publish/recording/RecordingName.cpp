#include "publish/recording/RecordingName.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace {

std::mutex g_mutex;
std::set<std::string>& heldNames()
{
    static std::set<std::string> names;
    return names;
}

} // namespace

std::unique_ptr<RecordingName> RecordingName::claim(const std::string& stem, const std::string& extension)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string suffix, path;
    for (int n = 1;; ++n) {
        suffix = n == 1 ? std::string() : "_" + std::to_string(n);
        path = stem + suffix + extension;
        std::error_code ec;
        if (!heldNames().count(path) && !std::filesystem::exists(path, ec))
            break;
    }
    heldNames().insert(path);
    return std::unique_ptr<RecordingName>(new RecordingName(path, suffix));
}

RecordingName::~RecordingName()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    heldNames().erase(m_path);
}

bool RecordingName::isHeld(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return heldNames().count(path) != 0;
}

bool RecordingName::isTableOfHeld(const std::string& file)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const std::string& path : heldNames())
        if (file.size() > path.size() && file.compare(0, path.size(), path) == 0 && file[path.size()] == '_')
            return true;
    return false;
}
