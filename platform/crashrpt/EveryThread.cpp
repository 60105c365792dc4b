// Every thread of the process runs with the crash reporter's signal stack, whoever starts it: the
// program's own threads, the simulated devices', and those that libraries start for themselves
// (the sound server's threaded main loop, Qt's, the codecs'). The program defines
// pthread_create, which comes before the C library's in the dynamic symbol lookup, so that
// every library's call reaches this one; it starts the thread through the next definition (the
// C library's, or a sanitizer's) with a start routine that sets the signal stack up first. The
// stack is given back when the thread's routine returns, or as the thread ends.
#include "platform/crashrpt/CrashReporter.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>

namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFunction nextCreate()
{
    static const CreateFunction next = reinterpret_cast<CreateFunction>(::dlsym(RTLD_NEXT, "pthread_create"));
    return next;
}

struct Start {
    void* (*routine)(void*);
    void* argument;
};

void* startWithSignalStack(void* raw)
{
    const Start start = *static_cast<Start*>(raw);
    std::free(raw);
    crashrpt::ThreadScope reports;
    return start.routine(start.argument);
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument)
{
    const CreateFunction next = nextCreate();
    if (!next)
        return EAGAIN;
    // malloc, not new: a thread may be started where an exception must not leave.
    auto* start = static_cast<Start*>(std::malloc(sizeof(Start)));
    if (!start)
        return EAGAIN;
    start->routine = routine;
    start->argument = argument;
    const int error = next(thread, attributes, startWithSignalStack, start);
    if (error != 0)
        std::free(start);
    return error;
}
