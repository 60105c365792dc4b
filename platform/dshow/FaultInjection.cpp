#include "platform/dshow/FaultInjection.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace dshow {
namespace {
struct Faults {
    std::mutex mutex;
    std::map<std::string, std::pair<HRESULT, int>> planned;
    std::set<std::string> seen;
    std::atomic<bool> any{false};
    std::atomic<bool> record{false}; // read without the lock by streaming threads
};
Faults& faults()
{
    static Faults f;
    return f;
}
} // namespace

void injectFault(const std::string& step, HRESULT result, int count)
{
    Faults& f = faults();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.planned[step] = {result, count};
    f.any = true;
    f.record = true;
}

void clearFaults()
{
    Faults& f = faults();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.planned.clear();
    f.seen.clear();
    f.any = false;
    f.record = true;
}

HRESULT injectedFault(const char* step)
{
    Faults& f = faults();
    if (!f.any && !f.record)
        return S_OK;
    std::lock_guard<std::mutex> lock(f.mutex);
    if (f.record)
        f.seen.insert(step);
    auto it = f.planned.find(step);
    if (it == f.planned.end())
        return S_OK;
    const HRESULT hr = it->second.first;
    if (--it->second.second <= 0)
        f.planned.erase(it);
    f.any = !f.planned.empty();
    return hr;
}

std::string stepsSeen()
{
    Faults& f = faults();
    std::lock_guard<std::mutex> lock(f.mutex);
    std::string out;
    for (const auto& s : f.seen)
        out += s + "\n";
    return out;
}

} // namespace dshow
