#include "platform/d3d/common/Com.h"

namespace d3d {

namespace {
std::atomic<int> g_live{0};
}

int liveObjects() { return g_live.load(); }
void countObject(int delta) { g_live.fetch_add(delta); }

} // namespace d3d
