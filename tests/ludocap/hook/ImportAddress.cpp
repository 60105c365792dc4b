// A library that takes the target function's address from its GOT (GLOB_DAT).
#include "tests/ludocap/hook/ImportCaller.h"

extern "C" int hooktest_import_value();

extern "C" __attribute__((visibility("default"))) void* HOOKTEST_NAME(hooktest_import_address, HOOKTEST_CALLER)()
{
    return reinterpret_cast<void*>(&hooktest_import_value);
}
