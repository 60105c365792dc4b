// A test-only LD_PRELOAD library for the screen-cast portal backend of wlroots compositors. A
// compositor that renders in software offers its screencopy frames in shared memory alone, and
// the backend, speaking version 3 of the screencopy protocol, refuses a frame that names no
// DMA-BUF format. This library repeats each frame's shared-memory format as its DMA-BUF format
// before the frame's "buffer done" event; without modifiers the backend then streams shared
// memory. It is loaded into the backend by the tests only, never by the studio.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

struct wl_proxy;

typedef void (*BufferEvent)(void*, struct wl_proxy*, uint32_t, uint32_t, uint32_t, uint32_t);
typedef void (*DmabufEvent)(void*, struct wl_proxy*, uint32_t, uint32_t, uint32_t);
typedef void (*DoneEvent)(void*, struct wl_proxy*);

// The event handlers of a screencopy frame, in the protocol's order.
struct FrameListener {
    BufferEvent buffer;
    void (*flags)(void);
    void (*ready)(void);
    void (*failed)(void);
    void (*damage)(void);
    DmabufEvent linuxDmabuf;
    DoneEvent bufferDone;
};

// The backend registers one listener for all its frames, on its one thread.
static const struct FrameListener* g_original;
static __thread uint32_t g_format, g_width, g_height;
static __thread int g_haveBuffer, g_haveDmabuf;

// wl_shm formats 0 and 1 differ from their DRM codes; every other one is the DRM code.
static uint32_t drmFormat(uint32_t shm)
{
    if (shm == 0)
        return 0x34325241; // AR24
    if (shm == 1)
        return 0x34325258; // XR24
    return shm;
}

static void onBuffer(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width, uint32_t height,
                     uint32_t stride)
{
    g_format = format, g_width = width, g_height = height, g_haveBuffer = 1;
    g_original->buffer(data, frame, format, width, height, stride);
}

static void onDmabuf(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width, uint32_t height)
{
    g_haveDmabuf = 1;
    g_original->linuxDmabuf(data, frame, format, width, height);
}

static void onBufferDone(void* data, struct wl_proxy* frame)
{
    if (g_haveBuffer && !g_haveDmabuf && g_original->linuxDmabuf)
        g_original->linuxDmabuf(data, frame, drmFormat(g_format), g_width, g_height);
    g_haveBuffer = g_haveDmabuf = 0;
    g_original->bufferDone(data, frame);
}

static struct FrameListener g_wrapped;

int wl_proxy_add_listener(struct wl_proxy* proxy, void (**implementation)(void), void* data)
{
    static int (*next)(struct wl_proxy*, void (**)(void), void*);
    static const char* (*classOf)(struct wl_proxy*);
    if (!next) {
        next = (int (*)(struct wl_proxy*, void (**)(void), void*))dlsym(RTLD_NEXT, "wl_proxy_add_listener");
        classOf = (const char* (*)(struct wl_proxy*))dlsym(RTLD_DEFAULT, "wl_proxy_get_class");
    }
    if (classOf && strcmp(classOf(proxy), "zwlr_screencopy_frame_v1") == 0) {
        const struct FrameListener* listener = (const struct FrameListener*)implementation;
        if (listener != &g_wrapped) {
            g_original = listener;
            g_wrapped = *listener;
            g_wrapped.buffer = onBuffer;
            g_wrapped.linuxDmabuf = onDmabuf;
            g_wrapped.bufferDone = onBufferDone;
        }
        return next(proxy, (void (**)(void))&g_wrapped, data);
    }
    return next(proxy, implementation, data);
}
