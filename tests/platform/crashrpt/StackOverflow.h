#pragma once
// A stack overflow on demand, for the crash report tests.

namespace crashtest {

// Never returns: each call takes another kilobyte of stack until there is none.
[[gnu::noinline]] inline int deeper(volatile int* depth)
{
    volatile char frame[1024];
    *depth = *depth + 1;
    frame[0] = static_cast<char>(*depth);
    if (*depth > 0)
        return deeper(depth) + frame[0];
    return frame[0];
}

} // namespace crashtest
