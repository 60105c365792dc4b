#pragma once
// Failures on demand: a test names a step of the layer and the result it should give; the
// step answers it once (or `count` times) and then works again.
#include "platform/dshow/HResult.h"

#include <string>

namespace dshow {

void injectFault(const std::string& step, HRESULT result, int count = 1);
void clearFaults();
// S_OK, or the result injected for `step` (consuming one use of it).
HRESULT injectedFault(const char* step);
// Every step name asked for since the last clearFaults (tests list them to cover each one).
std::string stepsSeen();

} // namespace dshow
