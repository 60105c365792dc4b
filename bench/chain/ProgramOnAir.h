#pragma once
// What the benches of the whole program share: the options they run with (the processors they
// are pinned to first), and the real program (tests/app/ShowProgramUnderTest.h) put on air at a
// level from the test camera, as a person does it.
#include "tests/app/ShowProgramUnderTest.h"

#include "platform/dshow/DeviceEnumerator.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace programbench {

struct Options {
    cpu_set_t cpus{};
    std::string cpuText = "8-11";
    int pairs = 3;
    int seconds = 30; // the measured window
    int settle = 10;  // after going on air, before the window
    bool hd = true, three = true, four = true, delay = true;
    bool renderCost = true; // at one profile, the program with the Software render method too
    std::string otherProgram; // at one profile, a fourth run: this build of the program (an older one)
};
inline Options g_options;

// "8-11" or "0,2,4-5" into the set; false when it names no processor.
inline bool parseCpus(const std::string& text, cpu_set_t& set)
{
    CPU_ZERO(&set);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, comma - at);
        const std::size_t dash = part.find('-');
        const int first = std::atoi(part.c_str());
        const int last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
        if (part.empty() || first < 0 || last < first || last >= CPU_SETSIZE)
            return false;
        for (int cpu = first; cpu <= last; ++cpu)
            CPU_SET(cpu, &set);
        at = comma + 1;
    }
    return CPU_COUNT(&set) > 0;
}

// While it lives, the calling thread runs on the bench's processors, and what it starts (a
// process, the test camera's threads) inherits them.
class OnBenchCpus {
public:
    OnBenchCpus()
    {
        sched_getaffinity(0, sizeof m_before, &m_before);
        sched_setaffinity(0, sizeof g_options.cpus, &g_options.cpus);
    }
    ~OnBenchCpus() { sched_setaffinity(0, sizeof m_before, &m_before); }
    OnBenchCpus(const OnBenchCpus&) = delete;
    OnBenchCpus& operator=(const OnBenchCpus&) = delete;

private:
    cpu_set_t m_before{};
};

// The middle value (the mean of the two middle ones for an even count); values not empty.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One figure over the pairs of a run: what a pair measured, printed as its median and range.
struct Figures {
    std::vector<double> values;
    void add(double v)
    {
        if (v > 0)
            values.push_back(v);
    }
    std::string text(const char* format = "%.2f") const
    {
        if (values.empty())
            return "n/a";
        char out[96], low[24], high[24], mid[24];
        std::snprintf(mid, sizeof mid, format, median(values));
        std::snprintf(low, sizeof low, format, *std::min_element(values.begin(), values.end()));
        std::snprintf(high, sizeof high, format, *std::max_element(values.begin(), values.end()));
        std::snprintf(out, sizeof out, "median %s (%s-%s, %zu pairs)", mid, low, high, values.size());
        return out;
    }
};

class OnAirProgram : public programtest::ShowProgram {
protected:
    explicit OnAirProgram(const char* name) : ShowProgram(name) {}

    // Starts the program on the bench's processors with the level and the test camera (no
    // effects), logs in and presses GO LIVE; false on a failure (reported). Each run's log is its
    // own: going on air is read from it.
    // softwareEffects: the effects drawn by the software renderer, not the OpenGL one the
    // program makes by default (when the show first draws).
    bool goLiveAt(int level, bool softwareEffects = false)
    {
        setGlobal({
            {"settings_level", QString::number(level)},
            {"capture_device", DeviceRegistry::testCameraPath()},
            {"effect_mode", "2"},
            {"effect_render_mothod", softwareEffects ? "2" : "3"},
        });
        if (HasFatalFailure())
            return false;
        QFile::remove(data + "qt.log");
        QFile::remove(data + "qt.log_old.log");
        {
            OnBenchCpus pinned;
            goLive();
        }
        return !HasFatalFailure();
    }

    // Ends the program as a session's end does (killed when it does not end in 30 s).
    void endProgram()
    {
        ::kill(pid_t(program.processId()), SIGTERM);
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
};

} // namespace programbench
