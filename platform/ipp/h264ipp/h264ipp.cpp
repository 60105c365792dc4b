// Stand-in of the IPP H.264 runtime: its one-time static initialisation.

#include <atomic>

namespace {
std::atomic<int> g_initCount{0};
}

extern "C" __attribute__((visibility("default"))) int h264ippStaticInit()
{
    g_initCount.fetch_add(1);
    return 0;
}

// How often the initialisation ran (for the program's own checks).
extern "C" __attribute__((visibility("default"))) int h264ippStaticInitCount()
{
    return g_initCount.load();
}
