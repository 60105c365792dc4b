#pragma once
// Failures on demand. A test names a step of the simulated libraries (a method such as
// "ID3D10Device::CreateTexture2D", "LoadLibrary d3d10.dll" or "GetProcAddress D3D10CreateDevice")
// and the result it should give; after `skip` calls that work, the step answers that result
// `count` times and then works again.
#include "platform/d3d/common/Com.h"

#include <functional>
#include <string>
#include <vector>

namespace d3d {

void injectFault(const std::string& step, HRESULT result, int count = 1, int skip = 0);
void clearFaults();
// S_OK, or the result injected for the step (consuming one use of it).
HRESULT injectedFault(const std::string& step);
// Every step asked for since the last clearFaults, in order, each once.
std::vector<std::string> stepsSeen();
// Called with each step's name as it is reached, before its fault is looked up (empty: none);
// clearFaults removes it.
void setStepObserver(std::function<void(const std::string& step)> observer);

} // namespace d3d
