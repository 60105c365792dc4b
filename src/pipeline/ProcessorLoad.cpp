#include "pipeline/ProcessorLoad.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>

bool parseProcessorTimes(std::string_view text, ProcessorTimes& times)
{
    // The aggregate line: "cpu  user nice system idle iowait irq softirq steal guest guest_nice".
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() < 4 || line.substr(0, 4) != "cpu ")
            continue;
        double v[8] = {};
        int count = 0;
        const char* p = line.data() + 3;
        const char* last = line.data() + line.size();
        while (count < 8) {
            while (p < last && (*p == ' ' || *p == '\t'))
                ++p;
            if (p == last)
                break;
            unsigned long long value = 0;
            auto [next, error] = std::from_chars(p, last, value);
            if (error != std::errc())
                return false;
            v[count++] = static_cast<double>(value);
            p = next;
        }
        if (count < 4)
            return false;
        const double user = v[0], nice = v[1], system = v[2], idle = v[3];
        const double iowait = v[4], irq = v[5], softirq = v[6], steal = v[7];
        times.idle = idle + iowait;
        times.user = user + nice;
        times.kernel = system + irq + softirq + steal + times.idle;
        return true;
    }
    return false;
}

bool readProcessorTimes(ProcessorTimes& times)
{
    std::ifstream file("/proc/stat");
    if (!file)
        return false;
    std::string text;
    std::getline(file, text); // the aggregate line comes first
    return parseProcessorTimes(text, times);
}

double processorLoadPercent(const ProcessorTimes& earlier, const ProcessorTimes& later)
{
    const double idle = later.idle - earlier.idle;
    const double busyAndIdle = (later.kernel - earlier.kernel) + (later.user - earlier.user);
    if (busyAndIdle <= 0.0)
        return -1.0;
    return std::clamp((busyAndIdle - idle) / busyAndIdle * 100.0, 0.0, 100.0);
}
