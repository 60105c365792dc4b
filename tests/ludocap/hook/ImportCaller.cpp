// A library that calls the target's function through its PLT (a jump slot). Built twice, bound
// lazily and bound at load (-z now, the GOT read-only after relocation), under names of its
// own each time.
#include "tests/ludocap/hook/ImportCaller.h"

extern "C" int hooktest_import_value();

extern "C" __attribute__((visibility("default"))) int HOOKTEST_NAME(hooktest_call_import, HOOKTEST_CALLER)()
{
    return hooktest_import_value();
}
