// The library whose export the import tests redirect.
extern "C" __attribute__((visibility("default"))) int hooktest_import_value()
{
    return 17;
}
