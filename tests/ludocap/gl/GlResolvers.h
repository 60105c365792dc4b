#pragma once
// What the OpenGL back end looks its entry points up through: the driver's whole set, the set
// of a driver without buffer objects (the back end then reads frames synchronously), or the
// whole set with a renderer query that answers as the test says (the Mesa renderer under Xvfb
// draws on the processor; with this set it can stand for one on a graphics processor).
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

// What the renderer query of answeringResolver says.
enum class RendererAnswer { Accelerated, OnProcessor, NoAnswer };

inline RendererAnswer& rendererAnswer()
{
    static RendererAnswer answer = RendererAnswer::Accelerated;
    return answer;
}

// GLX_MESA_query_renderer's accelerated figure.
constexpr int kRendererAcceleratedQuery = 0x8186;

inline int answeredRendererQuery(int attribute, unsigned* value)
{
    if (attribute != kRendererAcceleratedQuery || rendererAnswer() == RendererAnswer::NoAnswer)
        return 0;
    *value = rendererAnswer() == RendererAnswer::Accelerated ? 1 : 0;
    return 1;
}

inline void* answeringResolver(const char* name)
{
    if (std::strcmp(name, "glXQueryCurrentRendererIntegerMESA") == 0)
        return reinterpret_cast<void*>(&answeredRendererQuery);
    return fullResolver(name);
}
