#pragma once
// The caller library's exports carry the name of its binding (lazy, now).
#define HOOKTEST_NAME2(a, b) a##_##b
#define HOOKTEST_NAME(a, b) HOOKTEST_NAME2(a, b)
