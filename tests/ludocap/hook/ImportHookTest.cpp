#include "ludocap/hook/ImportHook.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

extern "C" {
int hooktest_call_import_lazy();
int hooktest_call_import_now();
void* hooktest_import_address_address();
}

namespace {

constexpr const char* kLibrary = "libhooktest_import_target.so";
constexpr const char* kFunction = "hooktest_import_value";

int replacement()
{
    return 99;
}

int secondReplacement()
{
    return 55;
}

void* exportedAddress()
{
    void* library = ::dlopen(kLibrary, RTLD_LAZY | RTLD_NOLOAD);
    void* exported = library ? ::dlsym(library, kFunction) : nullptr;
    if (library)
        ::dlclose(library);
    return exported;
}

void* replacementAddress(int (*f)())
{
    return reinterpret_cast<void*>(f);
}

// Reads every import of the callers: the call through a lazily bound jump slot, the call
// through one bound at load behind a read-only GOT, and the address from GLOB_DAT.
struct Seen {
    int lazyCall;
    int nowCall;
    void* address;
};

Seen seen()
{
    return {hooktest_call_import_lazy(), hooktest_call_import_now(), hooktest_import_address_address()};
}

TEST(ImportHook, RedirectsEveryImportOfTheFunctionAndPutsThemBack)
{
    ImportHook hook;
    ASSERT_TRUE(hook.Init(kLibrary, kFunction, replacementAddress(replacement)));
    EXPECT_EQ(hook.exported(), exportedAddress());
    EXPECT_EQ(hooktest_call_import_now(), 17);
    // The lazy caller has not called yet: its slot still holds its own PLT stub.

    ASSERT_TRUE(hook.PatchAllModules(true));
    Seen s = seen();
    EXPECT_EQ(s.lazyCall, 99);
    EXPECT_EQ(s.nowCall, 99);
    EXPECT_EQ(s.address, replacementAddress(replacement));

    ASSERT_TRUE(hook.PatchAllModules(false));
    s = seen();
    EXPECT_EQ(s.lazyCall, 17);
    EXPECT_EQ(s.nowCall, 17);
    EXPECT_EQ(s.address, exportedAddress());
}

TEST(ImportHook, LibraryNameIsMatchedWithoutRegardToLetterCase)
{
    ImportHook hook;
    ASSERT_TRUE(hook.Init("LIBHOOKTEST_IMPORT_TARGET.SO", kFunction, replacementAddress(replacement)));
    EXPECT_EQ(hook.exported(), exportedAddress());
    ASSERT_TRUE(hook.PatchAllModules(true));
    EXPECT_EQ(hooktest_call_import_lazy(), 99);
    EXPECT_EQ(hooktest_call_import_now(), 99);
    ASSERT_TRUE(hook.PatchAllModules(false));
    EXPECT_EQ(hooktest_call_import_lazy(), 17);
}

TEST(ImportHook, EntryHoldingSomeoneElsesAddressIsLeftAlone)
{
    ImportHook first;
    ImportHook second;
    ASSERT_TRUE(first.Init(kLibrary, kFunction, replacementAddress(replacement)));
    ASSERT_TRUE(second.Init(kLibrary, kFunction, replacementAddress(secondReplacement)));
    ASSERT_TRUE(first.PatchAllModules(true));

    ASSERT_TRUE(second.PatchAllModules(true));
    EXPECT_EQ(hooktest_call_import_lazy(), 99) << "the entry holds neither the export nor the second replacement";
    EXPECT_EQ(hooktest_call_import_now(), 99);
    ASSERT_TRUE(second.PatchAllModules(false));
    EXPECT_EQ(hooktest_call_import_now(), 99) << "nor is it taken back by the hook that did not write it";

    ASSERT_TRUE(first.PatchAllModules(false));
    EXPECT_EQ(hooktest_call_import_lazy(), 17);
    EXPECT_EQ(hooktest_call_import_now(), 17);
}

TEST(ImportHook, UnknownLibraryOrFunctionIsRefusedAndPatchesNothing)
{
    ImportHook library;
    EXPECT_FALSE(library.Init("libnot_loaded_here.so", kFunction, replacementAddress(replacement)));
    ImportHook function;
    EXPECT_FALSE(function.Init(kLibrary, "hooktest_no_such_function", replacementAddress(replacement)));
    EXPECT_TRUE(function.PatchAllModules(true));
    EXPECT_EQ(hooktest_call_import_now(), 17);
}

} // namespace
