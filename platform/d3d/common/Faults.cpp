#include "platform/d3d/common/Faults.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace d3d {

namespace {

struct Fault {
    HRESULT result;
    int count;
    int skip;
};

struct Table {
    std::mutex mutex;
    std::map<std::string, Fault> faults;
    std::vector<std::string> seen;
    std::function<void(const std::string&)> observer;
};

Table& table()
{
    static Table t;
    return t;
}

} // namespace

void injectFault(const std::string& step, HRESULT result, int count, int skip)
{
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.faults[step] = Fault{result, count, skip};
}

void clearFaults()
{
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.faults.clear();
    t.seen.clear();
    t.observer = nullptr;
}

HRESULT injectedFault(const std::string& step)
{
    Table& t = table();
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        observer = t.observer;
    }
    if (observer)
        observer(step);
    std::lock_guard<std::mutex> lock(t.mutex);
    if (std::find(t.seen.begin(), t.seen.end(), step) == t.seen.end())
        t.seen.push_back(step);
    auto it = t.faults.find(step);
    if (it == t.faults.end())
        return S_OK;
    Fault& f = it->second;
    if (f.skip > 0) {
        --f.skip;
        return S_OK;
    }
    const HRESULT result = f.result;
    if (--f.count <= 0)
        t.faults.erase(it);
    return result;
}

void setStepObserver(std::function<void(const std::string& step)> observer)
{
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.observer = std::move(observer);
}

std::vector<std::string> stepsSeen()
{
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.seen;
}

} // namespace d3d
