#include "ludocap/backends/gl/KestruneOGL.h"

#include <cmath>
#include "ludocap/agent/DIWrapper.h"

#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/agent/KeyboardHook.h"
#include "ludocap/core/AgentLog.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <dlfcn.h>
#include <utility>

OglEntryPoints g_ogl;

namespace glxwindows {
namespace {
struct Pair {
    std::atomic<unsigned long> glx {0};
    std::atomic<unsigned long> window {0};
};
constexpr int kPairs = 32;
Pair g_pairs[kPairs];
} // namespace

void add(unsigned long glxWindow, unsigned long window)
{
    if (glxWindow == 0 || window == 0 || glxWindow == window)
        return;
    for (Pair& pair : g_pairs) {
        unsigned long expected = 0;
        if (pair.glx.load() == glxWindow || pair.glx.compare_exchange_strong(expected, glxWindow)) {
            pair.window.store(window);
            return;
        }
    }
    Debug_Warn("CKestruneOGL: more GLX windows than followed; 0x%lx keeps its own name", glxWindow);
}

void remove(unsigned long glxWindow)
{
    for (Pair& pair : g_pairs)
        if (glxWindow != 0 && pair.glx.load() == glxWindow) {
            pair.window.store(0);
            pair.glx.store(0);
        }
}

unsigned long windowOf(unsigned long drawable)
{
    for (const Pair& pair : g_pairs)
        if (drawable != 0 && pair.glx.load() == drawable) {
            const unsigned long window = pair.window.load();
            return window ? window : drawable;
        }
    return drawable;
}
} // namespace glxwindows

namespace {
constexpr long kFail = static_cast<long>(static_cast<int32_t>(0x80004005u));

// Whether the extension string mentions name anywhere (a plain substring search).
bool mentionsExtension(const char* extensions, const char* name)
{
    return extensions && std::strstr(extensions, name) != nullptr;
}

// The game's pixel-pack state and what it reads from, put aside while the back end reads the
// window's back buffer and given back after.
struct PackState {
    int alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0, packBuffer = 0, readBuffer = 0,
        readFramebuffer = 0;
    bool withFramebuffer = false;

    void save(bool withPackBuffer)
    {
        // A framebuffer object of the game's bound for reading: the read goes to the window's.
        withFramebuffer = g_ogl.BindFramebuffer != nullptr;
        if (withFramebuffer) {
            g_ogl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
            if (readFramebuffer != 0)
                g_ogl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        }
        g_ogl.GetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        g_ogl.GetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
        g_ogl.GetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
        g_ogl.GetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
        g_ogl.GetIntegerv(GL_READ_BUFFER, &readBuffer);
        if (withPackBuffer)
            g_ogl.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        g_ogl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        g_ogl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        g_ogl.PixelStorei(GL_PACK_SKIP_ROWS, 0);
        g_ogl.PixelStorei(GL_PACK_SKIP_PIXELS, 0);
    }
    void restore(bool withPackBuffer) const
    {
        g_ogl.PixelStorei(GL_PACK_ALIGNMENT, alignment);
        g_ogl.PixelStorei(GL_PACK_ROW_LENGTH, rowLength);
        g_ogl.PixelStorei(GL_PACK_SKIP_ROWS, skipRows);
        g_ogl.PixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
        g_ogl.ReadBuffer(static_cast<unsigned>(readBuffer));
        if (withPackBuffer)
            g_ogl.BindBuffer(GL_PIXEL_PACK_BUFFER_ARB, static_cast<unsigned>(packBuffer));
        if (withFramebuffer && readFramebuffer != 0)
            g_ogl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<unsigned>(readFramebuffer));
    }
};
} // namespace

void OglEntryPoints::load(Resolver resolve)
{
    if (!resolve)
        return;
    if (!resolver)
        resolver = resolve;
    resolveGlEntry(ReadBuffer, resolve, "glReadBuffer");
    resolveGlEntry(ReadPixels, resolve, "glReadPixels");
    resolveGlEntry(GetString, resolve, "glGetString");
    resolveGlEntry(GetIntegerv, resolve, "glGetIntegerv");
    resolveGlEntry(PixelStorei, resolve, "glPixelStorei");
    resolveGlEntry(GetCurrentContext, resolve, "glXGetCurrentContext");
    resolveGlEntry(GetCurrentDisplay, resolve, "glXGetCurrentDisplay");
    resolveGlEntry(GetCurrentDrawable, resolve, "glXGetCurrentDrawable");
    if (!GetGeometry)
        GetGeometry = reinterpret_cast<decltype(GetGeometry)>(::dlsym(RTLD_DEFAULT, "XGetGeometry"));
}

CKestruneOGL& oglBackEnd()
{
    static auto& backEnd = *new CKestruneOGL; // kept until the process ends
    return backEnd;
}

CKestruneOGL::CKestruneOGL()
    : m_text(std::make_shared<KRTextOgl>()), m_gui([this] {
          int width = 0, height = 0;
          return hudClientSize(width, height) ? height : 0;
      })
{
    HudPanels::Seams seams;
    seams.send = [this](const std::string&, bool twitter) {
        if (twitter)
            OnSendTwitterMsg();
        else
            OnSendChatMsg();
    };
    seams.keyboard = [](int capture, bool focus) {
        sg_Dll->SetKeyboardCaptureControl(static_cast<KeyboardCaptureControl>(capture));
        sg_Dll->SetKeyboardFocus(focus);
    };
    seams.clearTyped = [] { ludocap::typedText().clear(); };
    seams.log = [](const char* line) { Debug_Info("%s", line); };
    m_panels = std::make_unique<HudPanels>(oglWidgetApi(), *m_text, m_fonts, m_gui, std::move(seams));
    m_panels->setLists(&m_channel.chatList(), &m_channel.twitterList());
    registerBackEnd(GRAPHX_OPENGL, this);
}

CKestruneOGL::~CKestruneOGL()
{
    registerBackEnd(GRAPHX_OPENGL, nullptr);
}

bool CKestruneOGL::FindDll(const char* name)
{
    // A program may reach GLX through the vendor-neutral libraries without libGL itself, or
    // draw through EGL.
    return CKestruneGraphX::FindDll(name) || CKestruneGraphX::FindDll("libGLX.so.0") ||
           CKestruneGraphX::FindDll("libEGL.so.1");
}

void CKestruneOGL::FreeDll()
{
    if (!m_module)
        return;
    UnhookFunctions();
    CKestruneGraphX::FreeDll();
}

bool CKestruneOGL::HookFunctions()
{
    // The detours are the agent's own glX functions, interposed by the loader: taking them on
    // is switching them from passing through to capturing.
    m_implantsPlanted = true;
    // DirectInput's reads, and the HUD's clicks from the agent's own mouse.
    diWrapper().HookFunctions();
    diWrapper().AddListener(&m_gui, [this](int x, int y) { return m_gui.OnClick(x, y); });
    return true;
}

void CKestruneOGL::UnhookFunctions()
{
    if (m_module)
        ReleaseAllObjects();
    m_implantsPlanted = false;
    CKestruneGraphX::UnhookFunctions();
}

long CKestruneOGL::AttachGraphXMode(bool force)
{
    Debug_Info("CKestruneOGL::AttachGraphXMode() ");
    return CKestruneGraphX::AttachGraphXMode(force);
}

void CKestruneOGL::InitCaps()
{
    m_es = oglEsVersion(g_ogl.GetString);
    if (m_es) {
        // A plain read into the mapping: pixel-pack buffers only come with ES 3, and a read into
        // one is no faster where the renderer draws on the processor.
        if (g_ogl.resolver) {
            resolveGlEntry(g_ogl.BindFramebuffer, g_ogl.resolver, "glBindFramebuffer");
            resolveGlEntry(g_ogl.BindBuffer, g_ogl.resolver, "glBindBuffer");
        }
        m_pixelBufferReadback = false;
        m_multitexture = true;
        Debug_Info("CKestruneOGL: an OpenGL ES %d context; frames are read with the calls it offers", m_es);
        sg_Dll->SetBPP(32);
        return;
    }
    if (oglCoreProfile(g_ogl.GetString, g_ogl.GetIntegerv)) {
        // A core profile has no extension string; pixel-pack buffers are core.
        const OglEntryPoints::Resolver resolve = g_ogl.resolver;
        if (resolve) {
            resolveGlEntry(g_ogl.BindBuffer, resolve, "glBindBuffer");
            resolveGlEntry(g_ogl.DeleteBuffers, resolve, "glDeleteBuffers");
            resolveGlEntry(g_ogl.GenBuffers, resolve, "glGenBuffers");
            resolveGlEntry(g_ogl.BufferData, resolve, "glBufferData");
            resolveGlEntry(g_ogl.MapBuffer, resolve, "glMapBuffer");
            resolveGlEntry(g_ogl.UnmapBuffer, resolve, "glUnmapBuffer");
        }
        m_pixelBufferReadback = g_ogl.BindBuffer && g_ogl.DeleteBuffers && g_ogl.GenBuffers && g_ogl.BufferData &&
                                g_ogl.MapBuffer && g_ogl.UnmapBuffer;
        m_multitexture = true;
        if (resolve)
            resolveGlEntry(g_ogl.BindFramebuffer, resolve, "glBindFramebuffer");
        chooseReadback();
        return;
    }
    const char* extensions =
        g_ogl.GetString ? reinterpret_cast<const char*>(g_ogl.GetString(GL_EXTENSIONS)) : nullptr;
    if (extensions) {
        m_pixelBufferReadback = false;
        if (mentionsExtension(extensions, "GL_ARB_pixel_buffer_object") && g_ogl.resolver) {
            const OglEntryPoints::Resolver resolve = g_ogl.resolver;
            resolveGlEntry(g_ogl.BindBuffer, resolve, "glBindBufferARB", "glBindBuffer");
            resolveGlEntry(g_ogl.DeleteBuffers, resolve, "glDeleteBuffersARB", "glDeleteBuffers");
            resolveGlEntry(g_ogl.GenBuffers, resolve, "glGenBuffersARB", "glGenBuffers");
            resolveGlEntry(g_ogl.BufferData, resolve, "glBufferDataARB", "glBufferData");
            resolveGlEntry(g_ogl.MapBuffer, resolve, "glMapBufferARB", "glMapBuffer");
            resolveGlEntry(g_ogl.UnmapBuffer, resolve, "glUnmapBufferARB", "glUnmapBuffer");
            m_pixelBufferReadback = g_ogl.BindBuffer && g_ogl.DeleteBuffers && g_ogl.GenBuffers && g_ogl.BufferData &&
                                    g_ogl.MapBuffer && g_ogl.UnmapBuffer;
        }
        // Separate read and draw framebuffer bindings (the EXT extension has one binding only,
        // which the back end leaves alone).
        if (mentionsExtension(extensions, "GL_ARB_framebuffer_object") && g_ogl.resolver)
            resolveGlEntry(g_ogl.BindFramebuffer, g_ogl.resolver, "glBindFramebuffer");
        m_multitexture = mentionsExtension(extensions, "GL_ARB_multitexture");
        if (m_multitexture && g_ogl.GetIntegerv)
            g_ogl.GetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &g_ogl.maxTextureUnits);
    }
    chooseReadback();
}

namespace {
// GLX_MESA_query_renderer's figure: 1 when the renderer has a graphics processor behind it.
constexpr int kRendererAccelerated = 0x8186;

// Whether the current context's renderer says it draws on the processor. Unknown (no query,
// or no answer, as for a context of EGL's) counts as not.
bool rendersOnProcessor()
{
    if (g_ogl.resolver)
        resolveGlEntry(g_ogl.QueryCurrentRendererInteger, g_ogl.resolver, "glXQueryCurrentRendererIntegerMESA");
    unsigned accelerated = 1;
    return g_ogl.QueryCurrentRendererInteger &&
           g_ogl.QueryCurrentRendererInteger(kRendererAccelerated, &accelerated) && accelerated == 0;
}
} // namespace

void CKestruneOGL::chooseReadback()
{
    // A renderer on the processor finishes a read into a pixel-pack buffer inside glReadPixels,
    // just as a plain read: the buffers hide no wait there and only add a copy of the frame, so
    // the frame is read straight into the mapping, in 24 bits, the fewest bytes to convert.
    if (m_pixelBufferReadback && rendersOnProcessor()) {
        m_pixelBufferReadback = false;
        Debug_Info("CKestruneOGL: the renderer draws on the processor; frames are read straight into the mapping");
    }
    sg_Dll->SetBPP(m_pixelBufferReadback ? 32 : 24);
}

namespace {
// The window and its client size within one swap of the game's frame, on the swapping thread:
// the placement, the text and the read-back of one frame share one answer of the X server, and
// one look at the current drawable (each look is a call into the GL library, and a system call
// in the vendor-neutral one).
struct SwapSize {
    bool open = false;
    bool asked = false;
    bool known = false;
    unsigned long window = 0;
    int width = 0;
    int height = 0;
};
thread_local SwapSize t_swapSize;

// Opens the swap's window and size for the calling thread while it lives.
struct SwapSizeScope {
    explicit SwapSizeScope(unsigned long window) { t_swapSize = SwapSize {true, false, false, window}; }
    ~SwapSizeScope() { t_swapSize = SwapSize {}; }
    SwapSizeScope(const SwapSizeScope&) = delete;
    SwapSizeScope& operator=(const SwapSizeScope&) = delete;
};
} // namespace

bool CKestruneOGL::clientSize(int& width, int& height) const
{
    if (!g_ogl.GetCurrentDrawable || (!g_ogl.SurfaceSize && (!g_ogl.GetCurrentDisplay || (!g_ogl.WindowSize && !g_ogl.GetGeometry))))
        return false;
    SwapSize& swap = t_swapSize;
    if (swap.open && swap.asked) {
        if (swap.known) {
            width = swap.width;
            height = swap.height;
        }
        return swap.known;
    }
    const unsigned long window = currentWindow();
    const bool known = windowSize(window, width, height);
    if (swap.open)
        swap = SwapSize {true, true, known, window, width, height};
    return known;
}

bool CKestruneOGL::hudClientSize(int& width, int& height) const
{
    if (!clientSize(width, height))
        return false;
    if (m_hudScale != 1.0f && (m_scaling || m_agentMouse)) {
        width = static_cast<int>(std::lround(width / m_hudScale));
        height = static_cast<int>(std::lround(height / m_hudScale));
    }
    return true;
}

bool CKestruneOGL::windowSize(unsigned long window, int& width, int& height) const
{
    // An EGL surface's size is EGL's to tell, whichever X display (or none known) is behind it.
    if (window != 0 && g_ogl.SurfaceSize && g_ogl.SurfaceSize(width, height))
        return true;
    if (!g_ogl.GetCurrentDisplay || (!g_ogl.WindowSize && !g_ogl.GetGeometry))
        return false;
    void* display = g_ogl.GetCurrentDisplay();
    if (window == 0 || !display)
        return false;
    if (g_ogl.WindowSize)
        return g_ogl.WindowSize(display, window, width, height);
    unsigned long root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!g_ogl.GetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth))
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

CKestruneOGL::PixelBuffers* CKestruneOGL::buffersOfCurrentContext()
{
    void* context = g_ogl.GetCurrentContext ? g_ogl.GetCurrentContext() : nullptr;
    if (!context)
        return nullptr;
    for (PixelBuffers& set : m_pixelBuffers)
        if (set.context == context)
            return &set;
    return nullptr;
}

int CKestruneOGL::readbackCount() const
{
    auto* self = const_cast<CKestruneOGL*>(this);
    const PixelBuffers* set = self->buffersOfCurrentContext();
    return set ? set->readbacks : 0;
}

unsigned CKestruneOGL::pixelBuffer(int i) const
{
    auto* self = const_cast<CKestruneOGL*>(this);
    const PixelBuffers* set = self->buffersOfCurrentContext();
    return set && i >= 0 && i < 2 ? set->names[i] : 0;
}

void CKestruneOGL::deletePixelBuffers(PixelBuffers& set)
{
    // Only the context that made them is current here. They are bound only within a read, so
    // the deletion leaves every binding of the game's as it is.
    if (set.names[0] || set.names[1])
        g_ogl.DeleteBuffers(2, set.names);
    set = PixelBuffers {};
}

void CKestruneOGL::makePixelBuffers()
{
    int width = 0, height = 0;
    void* context = g_ogl.GetCurrentContext ? g_ogl.GetCurrentContext() : nullptr;
    if (!context || !clientSize(width, height))
        return;
    PixelBuffers* set = buffersOfCurrentContext();
    if (set)
        deletePixelBuffers(*set);
    else
        for (PixelBuffers& free : m_pixelBuffers)
            if (!free.context) {
                set = &free;
                break;
            }
    if (!set)
        return; // more contexts than the back end follows: this one reads without buffers
    int previous = 0;
    g_ogl.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previous);
    g_ogl.GenBuffers(2, set->names);
    for (unsigned name : set->names) {
        g_ogl.BindBuffer(GL_PIXEL_PACK_BUFFER_ARB, name);
        g_ogl.BufferData(GL_PIXEL_PACK_BUFFER_ARB, static_cast<std::ptrdiff_t>(width) * height * 4, nullptr,
                         GL_STREAM_READ_ARB);
    }
    g_ogl.BindBuffer(GL_PIXEL_PACK_BUFFER_ARB, static_cast<unsigned>(previous));
    set->context = context;
    set->width = width;
    set->height = height;
}

uint32_t CKestruneOGL::GetFrameInfo(FrameSize& size)
{
    ReleaseFonts();
    // The tests' switch for a game whose frames cannot be read.
    static const bool readbackOff = [] {
        const char* off = std::getenv("STREVIX_AGENT_NO_READBACK");
        return off && off[0] == '1';
    }();
    const unsigned long window = currentWindow();
    int width = 0, height = 0;
    if (readbackOff) {
        m_frameFailure = "frame read-back is switched off";
        return 0;
    }
    if (!g_ogl.ReadPixels) {
        m_frameFailure = "its graphics library offers no glReadPixels";
        return 0;
    }
    if (window == 0) {
        m_frameFailure = "the window it draws in is not known";
        return 0;
    }
    if (!clientSize(width, height)) {
        m_frameFailure = "the size of its window cannot be read";
        return 0;
    }
    size.width = width;
    size.height = height;
    if (m_pixelBufferReadback)
        makePixelBuffers();
    InitFonts();
    return static_cast<uint32_t>(window);
}

namespace {
// Whether the mapping was made for a client area of this size (its rows a multiple of four
// pixels wide).
bool madeFor(const ludocap::SharedFrameBuffer& buffer, int width, int height)
{
    return buffer.width == width / 4 * 4 && buffer.height == height;
}

// The window's size is no longer the mapping's: the studio is told, and the next frame's
// information gives the new size.
long sizeChanged()
{
    Debug_Info("CKestruneOGL::GetFrameFullSize size changed");
    sg_SharedFrame->m_bSizeChanged = 1;
    return kFail;
}
} // namespace

namespace {
// GL_IMPLEMENTATION_COLOR_READ_FORMAT and _TYPE (OpenGL ES), and GL_EXT_read_format_bgra's format.
constexpr unsigned kColorReadFormat = 0x8B9B, kColorReadType = 0x8B9A, kBgraExt = 0x80E1;

// What an OpenGL ES read changes of the game's state, put aside and given back: the pack
// alignment and the framebuffer bound for reading; from ES 3 on the pack rows, the pack buffer and
// the read buffer too.
struct EsPackState {
    int es = 2, alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0, packBuffer = 0, readBuffer = 0,
        readFramebuffer = 0;

    void save(int version)
    {
        es = version;
        // GL_READ_FRAMEBUFFER_BINDING from ES 3 on; ES 2.0 has one binding, GL_FRAMEBUFFER_BINDING.
        g_ogl.GetIntegerv(es >= 3 ? GL_READ_FRAMEBUFFER_BINDING : GL_FRAMEBUFFER_BINDING, &readFramebuffer);
        if (readFramebuffer != 0 && g_ogl.BindFramebuffer)
            g_ogl.BindFramebuffer(es >= 3 ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER, 0);
        g_ogl.GetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        g_ogl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        if (es < 3)
            return;
        g_ogl.GetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
        g_ogl.GetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
        g_ogl.GetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
        g_ogl.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        g_ogl.GetIntegerv(GL_READ_BUFFER, &readBuffer);
        g_ogl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        g_ogl.PixelStorei(GL_PACK_SKIP_ROWS, 0);
        g_ogl.PixelStorei(GL_PACK_SKIP_PIXELS, 0);
        if (packBuffer != 0 && g_ogl.BindBuffer)
            g_ogl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        if (g_ogl.ReadBuffer)
            g_ogl.ReadBuffer(GL_BACK);
    }
    void restore() const
    {
        g_ogl.PixelStorei(GL_PACK_ALIGNMENT, alignment);
        if (es >= 3) {
            g_ogl.PixelStorei(GL_PACK_ROW_LENGTH, rowLength);
            g_ogl.PixelStorei(GL_PACK_SKIP_ROWS, skipRows);
            g_ogl.PixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
            if (packBuffer != 0 && g_ogl.BindBuffer)
                g_ogl.BindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<unsigned>(packBuffer));
        }
        // The read buffer belongs to the framebuffer bound for reading: set back on the window's.
        if (es >= 3 && g_ogl.ReadBuffer)
            g_ogl.ReadBuffer(static_cast<unsigned>(readBuffer));
        if (readFramebuffer != 0 && g_ogl.BindFramebuffer)
            g_ogl.BindFramebuffer(es >= 3 ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER, static_cast<unsigned>(readFramebuffer));
    }
};
} // namespace

long CKestruneOGL::readEsFrame(ludocap::SharedFrameBuffer& buffer, uint8_t* view)
{
    if (!view || buffer.bytesPerPixel != 4)
        return view ? kFail : 0;
    int width = 0, height = 0;
    if (!clientSize(width, height) || !madeFor(buffer, width, height))
        return sizeChanged();
    EsPackState pack;
    pack.save(m_es);
    // Every ES context reads GL_RGBA bytes; the one it names as its own may be the mapping's
    // blue, green, red order already.
    int format = 0, type = 0;
    g_ogl.GetIntegerv(kColorReadFormat, &format);
    g_ogl.GetIntegerv(kColorReadType, &type);
    const bool bgra = format == static_cast<int>(kBgraExt) && type == GL_UNSIGNED_BYTE;
    g_ogl.ReadPixels(0, 0, buffer.width, buffer.height, bgra ? kBgraExt : GL_RGBA, GL_UNSIGNED_BYTE, view);
    pack.restore();
    if (!bgra) {
        uint8_t* const end = view + buffer.frameBytes();
        for (uint8_t* p = view; p + 4 <= end; p += 4)
            std::swap(p[0], p[2]);
    }
    return 0;
}

long CKestruneOGL::GetFrame(ludocap::SharedFrameBuffer& buffer, int)
{
    if (!g_ogl.ReadPixels || !g_ogl.PixelStorei || !g_ogl.GetIntegerv)
        return kFail;
    uint8_t* view = buffer.frameView();
    if (m_es)
        return readEsFrame(buffer, view);
    if (!g_ogl.ReadBuffer)
        return kFail;
    if (!m_pixelBufferReadback) {
        if (!view || buffer.bytesPerPixel != 3)
            return view ? kFail : 0;
        int width = 0, height = 0;
        if (!clientSize(width, height) || !madeFor(buffer, width, height))
            return sizeChanged();
        PackState pack;
        pack.save(false);
        g_ogl.ReadBuffer(GL_BACK);
        g_ogl.ReadPixels(0, 0, buffer.width, buffer.height, GL_BGR, GL_UNSIGNED_BYTE, view);
        pack.restore(false);
        return 0;
    }
    int width = 0, height = 0;
    PixelBuffers* set = buffersOfCurrentContext();
    if (!set && clientSize(width, height) && madeFor(buffer, width, height)) {
        // Another context of the game's window: it reads into buffers of its own.
        makePixelBuffers();
        set = buffersOfCurrentContext();
    }
    if (!set || !clientSize(width, height) || width != set->width || height != set->height ||
        !madeFor(buffer, width, height) || buffer.bytesPerPixel != 4)
        return sizeChanged();
    // The buffer filled at the last read is one delivery old; after another context's read it
    // is older than the picture delivered then, so the read starts over with the current frame.
    if (set->context != m_lastReadContext)
        set->readbacks = 0;
    m_lastReadContext = set->context;
    const int n = ++set->readbacks;
    PackState pack;
    pack.save(true);
    g_ogl.ReadBuffer(GL_BACK);
    g_ogl.BindBuffer(GL_PIXEL_PACK_BUFFER_ARB, set->names[n % 2 == 1 ? 0 : 1]);
    g_ogl.ReadPixels(0, 0, buffer.width, buffer.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    g_ogl.BindBuffer(GL_PIXEL_PACK_BUFFER_ARB, set->names[(n == 1 || n % 2 == 0) ? 0 : 1]);
    const void* mapped = g_ogl.MapBuffer(GL_PIXEL_PACK_BUFFER_ARB, GL_READ_ONLY_ARB);
    if (view && mapped)
        std::memcpy(view, mapped, buffer.frameBytes());
    if (mapped)
        g_ogl.UnmapBuffer(GL_PIXEL_PACK_BUFFER_ARB);
    pack.restore(true);
    return 0;
}

void CKestruneOGL::ReleaseAllObjects()
{
    releaseHud();
    void* current = g_ogl.GetCurrentContext ? g_ogl.GetCurrentContext() : nullptr;
    for (PixelBuffers& set : m_pixelBuffers) {
        if (set.context && set.context == current && g_ogl.DeleteBuffers)
            deletePixelBuffers(set);
        else
            givePixelBuffersLater(set); // deleted once their context is current
    }
}

void CKestruneOGL::givePixelBuffersLater(PixelBuffers& set)
{
    for (unsigned name : set.names)
        deleteLater(set.context, OglNameKind::Buffer, name);
    set = PixelBuffers {};
}

void CKestruneOGL::onDestroyContext(void* context)
{
    void* current = g_ogl.GetCurrentContext ? g_ogl.GetCurrentContext() : nullptr;
    for (PixelBuffers& set : m_pixelBuffers) {
        if (!context || set.context != context)
            continue;
        if (context == current && g_ogl.DeleteBuffers)
            deletePixelBuffers(set);
        else
            givePixelBuffersLater(set); // with the context's other names, below
    }
    if (context && hudContextFollowed(context)) {
        if (context == current)
            releaseCoreObjects();
        forgetHudContext(context);
        if (!anyHudContext())
            releaseHud(); // the last context the HUD drew in: the next is given a new HUD
    }
    if (context == m_hudContext)
        m_hudContext = nullptr;
    forgetCoreObjects(context);
    if (context && context == current)
        deletePendingNames();
    // Those of a context that is not current: a living context that shares them deletes them
    // once it is current, or they go with the last context of their group.
    handOverPendingNames(context);
    if (context == m_lastReadContext)
        m_lastReadContext = nullptr;
    if (context && context == m_chosenContext) {
        // The game's window lost its context: the next swap chooses again.
        m_chosenWindow = 0;
        m_chosenContext = nullptr;
    }
    m_frameInfoReady = false;
}

HudPlacement CKestruneOGL::flippedPlacement(int code, bool& placed) const
{
    HudPlacement p;
    int W = 0, H = 0;
    placed = hudClientSize(W, H) && placeForCode(code, W, H, p);
    if (!placed)
        return p;
    const ImageSize A = kHudPanelImage, B = kPanelBelowImage, C = kSmallPanelImage, D = kChatPanelImage;
    if (code == IconRightMiddle || code == IconLeftMiddle) {
        // The halves keep their rounding: measured upwards from the middle.
        p.indicator.y = static_cast<float>(H / 2 + 20);
        p.hudPanel.y = static_cast<float>(H / 2 + (A.h + B.h) / 2);
        p.smallPanel.y = static_cast<float>(H / 2 + C.h / 2);
        p.chatPanel.y = static_cast<float>(H / 2 + D.h / 2);
    } else {
        for (Point* point : {&p.indicator, &p.hudPanel, &p.smallPanel, &p.chatPanel})
            point->y = static_cast<float>(H) - point->y;
    }
    return p;
}

void CKestruneOGL::PlaceIndicatorIcon(int code)
{
    bool placed = false;
    const HudPlacement p = flippedPlacement(code, placed);
    if (placed) {
        m_placement.indicator = p.indicator;
        m_placement.hudPanel = p.hudPanel;
    }
}

void CKestruneOGL::PlaceHudIcon(int code)
{
    bool placed = false;
    const HudPlacement p = flippedPlacement(code, placed);
    if (placed) {
        m_placement.smallPanel = p.smallPanel;
        m_placement.chatPanel = p.chatPanel;
    }
}

void CKestruneOGL::onMakeCurrent(unsigned long drawable, bool succeeded)
{
    if (succeeded)
        deleteNamesWaitingHere();
    if (!succeeded || drawable == 0 || g_Proc.isActive())
        return;
    if (g_Proc.OnWindowEvent(EventCreate, static_cast<uint32_t>(glxwindows::windowOf(drawable))))
        chooseCurrentWindow();
}

void CKestruneOGL::onSwap()
{
    if (!g_Proc.isActive()) {
        // A game that made its context current before the studio was ready is decided again,
        // at most once a second.
        const double now = FpsCounter::now();
        if (m_lastDecision >= 0 && now - m_lastDecision < 1.0)
            return;
        m_lastDecision = now;
        const unsigned long drawable = g_ogl.GetCurrentDrawable ? g_ogl.GetCurrentDrawable() : 0;
        if (!g_Proc.OnWindowEvent(EventActivate, static_cast<uint32_t>(glxwindows::windowOf(drawable))))
            return;
        chooseCurrentWindow();
    }
    if (!m_implantsPlanted)
        return;
    // One window is the game's: the one the agent chose when it took the game. A swap of
    // another window (another context's) is neither captured nor given the HUD, so that its
    // frames never come between the game's and the HUD's objects stay in that window's context.
    if (m_chosenWindow == 0)
        chooseCurrentWindow();
    const unsigned long window = currentWindow();
    if (m_chosenWindow != window)
        return;
    const SwapSizeScope sizeOfThisSwap(window);
    const HudContextScope contextOfThisSwap;
    PresentFrameBegin();
}

void CKestruneOGL::deleteNamesWaitingHere()
{
    void* context = g_ogl.GetCurrentContext ? g_ogl.GetCurrentContext() : nullptr;
    if (!context || !hasPendingNames(context))
        return;
    if (!g_oglHud.complete() && g_ogl.resolver)
        g_oglHud.load(g_ogl.resolver);
    deletePendingNames();
}

unsigned long CKestruneOGL::currentWindow() const
{
    if (t_swapSize.open)
        return t_swapSize.window;
    return glxwindows::windowOf(g_ogl.GetCurrentDrawable ? g_ogl.GetCurrentDrawable() : 0);
}

void CKestruneOGL::chooseCurrentWindow()
{
    m_chosenWindow = currentWindow();
    m_chosenContext = g_ogl.GetCurrentContext ? g_ogl.GetCurrentContext() : nullptr;
}
