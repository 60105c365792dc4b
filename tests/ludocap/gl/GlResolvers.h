#pragma once
// What the OpenGL back end looks its entry points up through: the driver's whole set, or the set
// of a driver without buffer objects (the back end then reads frames synchronously).
#include <GL/glx.h>

#include <cstring>

inline void* fullResolver(const char* name)
{
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

inline void* noBufferResolver(const char* name)
{
    if (std::strstr(name, "Buffer") && std::strncmp(name, "glReadBuffer", 12) != 0)
        return nullptr;
    return fullResolver(name);
}
