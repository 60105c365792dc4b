// The 32-bit libraries of the import check, one file built three ways: the target that exports
// the function, a library that calls it through its PLT (R_386_JMP_SLOT) and one that takes
// its address (R_386_GLOB_DAT).
extern "C" __attribute__((visibility("default"))) int x86_import_value();

#if X86_IMPORT_LIBRARY == 1
extern "C" __attribute__((visibility("default"))) int x86_import_value()
{
    return 17;
}
#elif X86_IMPORT_LIBRARY == 2
extern "C" __attribute__((visibility("default"))) int x86_import_call()
{
    return x86_import_value();
}
#else
extern "C" __attribute__((visibility("default"))) void* x86_import_address()
{
    return reinterpret_cast<void*>(&x86_import_value);
}
#endif
