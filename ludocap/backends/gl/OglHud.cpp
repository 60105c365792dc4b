#include "ludocap/backends/gl/OglHud.h"

#include "ludocap/backends/gl/OglShareGroups.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <memory>
#include <mutex>
#include <vector>

OglHudEntryPoints g_oglHud;

namespace {
// The context a HudContextScope of the thread found current, once asked.
struct ScopedContext {
    bool open = false;
    bool asked = false;
    void* context = nullptr;
};
thread_local ScopedContext t_scopedContext;
} // namespace

void* currentHudContext()
{
    ScopedContext& scoped = t_scopedContext;
    if (scoped.open && scoped.asked)
        return scoped.context;
    if (!g_oglHud.GetCurrentContext)
        return nullptr; // asked again once the entry points are there
    void* context = g_oglHud.GetCurrentContext();
    if (scoped.open)
        scoped = ScopedContext {true, true, context};
    return context;
}

HudContextScope::HudContextScope()
    : m_outerOpen(t_scopedContext.open), m_outerAsked(t_scopedContext.asked), m_outerContext(t_scopedContext.context)
{
    t_scopedContext = ScopedContext {true, false, nullptr};
}

HudContextScope::~HudContextScope()
{
    t_scopedContext = ScopedContext {m_outerOpen, m_outerAsked, m_outerContext};
}

namespace {
// Names given up while another context was current: deleted when their own context is current
// again; when it is destroyed, handed on to a living context that shares them, or gone with it.
struct Pending {
    void* context = nullptr;
    std::vector<unsigned> names[kOglNameKinds]; // by OglNameKind
};
constexpr int kPendingContexts = 8;
Pending g_pending[kPendingContexts];

// A context may be destroyed on a thread other than the one that draws.
std::mutex& pendingLock()
{
    static auto& lock = *new std::mutex; // kept until the process ends
    return lock;
}

Pending* pendingOf(void* context, bool make)
{
    Pending* free = nullptr;
    for (Pending& p : g_pending) {
        if (p.context == context)
            return &p;
        if (!p.context && !free)
            free = &p;
    }
    if (!make || !free)
        return nullptr;
    free->context = context;
    return free;
}

void deleteNames(OglNameKind kind, const std::vector<unsigned>& names)
{
    const OglHudEntryPoints& gl = g_oglHud;
    const int n = static_cast<int>(names.size());
    if (names.empty())
        return;
    switch (kind) {
    case OglNameKind::Texture:
    case OglNameKind::Buffer:
        // Deleted in one call; neither is bound in the game's state, so no binding moves.
        if (auto deleteAll = kind == OglNameKind::Texture ? gl.DeleteTextures : gl.DeleteBuffers)
            deleteAll(n, names.data());
        break;
    case OglNameKind::List:
        if (gl.DeleteLists)
            for (unsigned list : names)
                gl.DeleteLists(list, 1);
        break;
    case OglNameKind::Program:
        if (gl.DeleteProgram)
            for (unsigned program : names)
                gl.DeleteProgram(program);
        break;
    }
}
} // namespace

void deleteLater(void* context, OglNameKind kind, unsigned name)
{
    if (!context || name == 0)
        return;
    std::lock_guard guard(pendingLock());
    Pending* p = pendingOf(context, true);
    if (!p)
        return; // more contexts than followed: the name stays with its context
    p->names[static_cast<int>(kind)].push_back(name);
}

bool hasPendingNames(void* context)
{
    std::lock_guard guard(pendingLock());
    return context && pendingOf(context, false);
}

void deletePendingNames()
{
    void* context = currentHudContext();
    if (!context)
        return;
    Pending taken;
    {
        std::lock_guard guard(pendingLock());
        Pending* p = pendingOf(context, false);
        if (!p)
            return;
        taken = std::move(*p);
        *p = Pending {};
    }
    for (int kind = 0; kind < kOglNameKinds; ++kind)
        deleteNames(static_cast<OglNameKind>(kind), taken.names[kind]);
}

void handOverPendingNames(void* context)
{
    if (!context)
        return;
    void* heir = livingShareOf(context, currentHudContext());
    std::lock_guard guard(pendingLock());
    Pending* p = pendingOf(context, false);
    if (!p)
        return;
    Pending* to = heir ? pendingOf(heir, true) : nullptr;
    if (to)
        for (int kind = 0; kind < kOglNameKinds; ++kind)
            to->names[kind].insert(to->names[kind].end(), p->names[kind].begin(), p->names[kind].end());
    // Without a living context that shares them the names go with their group.
    *p = Pending {};
}

namespace {
struct HudSlot {
    void* context = nullptr;
    unsigned generation = 1; // moves on when the context goes: names made before are gone
    unsigned long long lastUse = 0;
};
unsigned long long g_uses = 0;
HudSlot g_slots[kHudContexts];
OglNamePerContext* g_liveNames = nullptr;

int slotOf(void* context)
{
    for (int i = 0; i < kHudContexts; ++i)
        if (context && g_slots[i].context == context)
            return i;
    return -1;
}
} // namespace

int hudContextSlot()
{
    void* context = currentHudContext();
    if (!context)
        return -1;
    int slot = slotOf(context);
    if (slot < 0) {
        for (int i = 0; i < kHudContexts && slot < 0; ++i)
            if (!g_slots[i].context)
                slot = i;
    }
    if (slot < 0) {
        // Every slot is another context's: the one unused the longest gives its slot up, its
        // names deleted once it is current again.
        slot = 0;
        for (int i = 1; i < kHudContexts; ++i)
            if (g_slots[i].lastUse < g_slots[slot].lastUse)
                slot = i;
        for (OglNamePerContext* names = g_liveNames; names; names = names->next())
            names->dropSlot(slot, false);
        ++g_slots[slot].generation;
    }
    g_slots[slot].context = context;
    g_slots[slot].lastUse = ++g_uses;
    return slot;
}

bool hudContextFollowed(void* context)
{
    return slotOf(context) >= 0;
}

bool anyHudContext()
{
    for (const HudSlot& slot : g_slots)
        if (slot.context)
            return true;
    return false;
}

void forgetHudContext(void* context)
{
    const int slot = slotOf(context);
    if (slot < 0)
        return;
    const bool current = context == currentHudContext();
    for (OglNamePerContext* names = g_liveNames; names; names = names->next())
        names->dropSlot(slot, current);
    // What dropSlot left for later goes to a context that shares it, or with the context.
    if (!current)
        handOverPendingNames(context);
    g_slots[slot].context = nullptr;
    ++g_slots[slot].generation;
}

OglNamePerContext::OglNamePerContext(Kind kind) : m_kind(kind), m_next(g_liveNames)
{
    if (m_next)
        m_next->m_previous = this;
    g_liveNames = this;
}

OglNamePerContext::~OglNamePerContext()
{
    release();
    if (m_previous)
        m_previous->m_next = m_next;
    else
        g_liveNames = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
}

unsigned OglNamePerContext::current() const
{
    const int slot = slotOf(currentHudContext());
    if (slot < 0)
        return 0;
    const Entry& e = m_names[slot];
    return e.generation == g_slots[slot].generation ? e.name : 0;
}

void OglNamePerContext::deleteName(unsigned name) const
{
    if (m_kind == Kind::Texture && g_oglHud.DeleteTextures)
        g_oglHud.DeleteTextures(1, &name);
    else if (m_kind == Kind::List && g_oglHud.DeleteLists)
        g_oglHud.DeleteLists(name, 1);
}

void OglNamePerContext::setCurrent(unsigned name)
{
    const int slot = hudContextSlot();
    if (slot < 0) {
        deleteName(name); // a context the HUD does not follow keeps nothing of it
        return;
    }
    dropSlot(slot, true);
    m_names[slot] = Entry {name, g_slots[slot].generation};
}

void OglNamePerContext::release()
{
    void* current = currentHudContext();
    for (int i = 0; i < kHudContexts; ++i)
        dropSlot(i, current && g_slots[i].context == current);
}

void OglNamePerContext::dropSlot(int slot, bool deleteNow)
{
    Entry& e = m_names[slot];
    if (e.name && e.generation == g_slots[slot].generation) {
        if (deleteNow)
            deleteName(e.name);
        else
            deleteLater(g_slots[slot].context, m_kind, e.name);
    }
    e = Entry {};
}

namespace {

// While a guard of a core-profile context is up: the quads go through the HUD's own program,
// with the colour the fixed-function path would have set as the current colour.
bool g_coreDrawing = false;
bool g_coreReady = false;
// While a guard of an OpenGL ES context is up (its major version): textures take the formats
// ES allows, and no mipmaps (an ES 2.0 context has none for textures whose sides are not powers
// of two).
int g_esDrawing = 0;
float g_colour[4] = {1, 1, 1, 1};
// The scale the HUD is drawn at (HudScale), about the window's lower-left corner.
thread_local float t_hudScale = 1.0f;

// The core-profile HUD's objects, one set per context (a vertex array is never shared between
// contexts): made on the first HUD draw in the context, deleted while it is current.
struct CoreObjects {
    void* context = nullptr;
    unsigned program = 0;
    unsigned vertexArray = 0;
    unsigned corners = 0; // OpenGL ES: the buffer of the corners, in place of the vertex array
    int uv = -1, colour = -1, sampler = -1;
};
constexpr int kCoreContexts = 8;
CoreObjects g_core[kCoreContexts];

constexpr const char* kCoreVertexShader = R"(#version 150 core
uniform vec2 uv[4];
out vec2 texCoord;
void main()
{
    const vec2 corners[4] = vec2[4](vec2(0.0, 1.0), vec2(1.0, 1.0), vec2(1.0, 0.0), vec2(0.0, 0.0));
    texCoord = uv[gl_VertexID];
    gl_Position = vec4(corners[gl_VertexID] * 2.0 - 1.0, 0.0, 1.0);
}
)";
constexpr const char* kCoreFragmentShader = R"(#version 150 core
uniform sampler2D image;
uniform vec4 colour;
in vec2 texCoord;
out vec4 fragment;
void main()
{
    fragment = texture(image, texCoord) * colour;
}
)";

// OpenGL ES (GLSL ES 1.00, which ES 3 contexts take too): no vertex numbers, so each corner is
// attribute 0, its place in the unit square and its number.
constexpr const char* kEsVertexShader = R"(#version 100
attribute vec3 corner;
uniform vec2 uv[4];
varying vec2 texCoord;
void main()
{
    texCoord = uv[int(corner.z)];
    gl_Position = vec4(corner.xy * 2.0 - 1.0, 0.0, 1.0);
}
)";
constexpr const char* kEsFragmentShader = R"(#version 100
precision mediump float;
uniform sampler2D image;
uniform vec4 colour;
varying vec2 texCoord;
void main()
{
    gl_FragColor = texture2D(image, texCoord) * colour;
}
)";
// The corners of the quad in the order of hudQuad's texture coordinates, with their numbers.
constexpr float kEsCorners[4][3] = {{0, 1, 0}, {1, 1, 1}, {1, 0, 2}, {0, 0, 3}};

unsigned compiledShader(unsigned kind, const char* source)
{
    const OglHudEntryPoints& gl = g_oglHud;
    const unsigned shader = gl.CreateShader(kind);
    if (shader == 0)
        return 0;
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    int ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// The current context's set, made when it has none; null when it cannot be made.
CoreObjects* coreObjects(bool es)
{
    void* context = currentHudContext();
    if (!context || !(es ? g_oglHud.esComplete() : g_oglHud.coreComplete()))
        return nullptr;
    CoreObjects* free = nullptr;
    for (CoreObjects& set : g_core) {
        if (set.context == context)
            return set.program ? &set : nullptr;
        if (!set.context && !free)
            free = &set;
    }
    if (!free)
        return nullptr;
    const OglHudEntryPoints& gl = g_oglHud;
    CoreObjects made;
    made.context = context;
    const unsigned vertex = compiledShader(GL_VERTEX_SHADER, es ? kEsVertexShader : kCoreVertexShader);
    const unsigned fragment = compiledShader(GL_FRAGMENT_SHADER, es ? kEsFragmentShader : kCoreFragmentShader);
    if (vertex && fragment) {
        const unsigned program = gl.CreateProgram();
        gl.AttachShader(program, vertex);
        gl.AttachShader(program, fragment);
        if (es)
            gl.BindAttribLocation(program, 0, "corner");
        gl.LinkProgram(program);
        int linked = 0;
        gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked) {
            made.program = program;
            made.uv = gl.GetUniformLocation(program, "uv");
            made.colour = gl.GetUniformLocation(program, "colour");
            made.sampler = gl.GetUniformLocation(program, "image");
            if (es) {
                // Filled once; the game's array buffer binding is given back.
                int previous = 0;
                gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
                gl.GenBuffers(1, &made.corners);
                gl.BindBuffer(GL_ARRAY_BUFFER, made.corners);
                gl.BufferData(GL_ARRAY_BUFFER, sizeof kEsCorners, kEsCorners, GL_STATIC_DRAW);
                gl.BindBuffer(GL_ARRAY_BUFFER, static_cast<unsigned>(previous));
            } else {
                gl.GenVertexArrays(1, &made.vertexArray);
            }
        } else {
            gl.DeleteProgram(program);
        }
    }
    if (vertex)
        gl.DeleteShader(vertex);
    if (fragment)
        gl.DeleteShader(fragment);
    *free = made; // a set that failed is remembered too, so it is not tried every frame
    return made.program ? free : nullptr;
}

CoreObjects* g_drawingWith = nullptr;

// Where the HUD's drawing goes: into the window, nowhere (what would be drawn is only measured:
// its box and a digest of what stands where), or into a picture's texture whose lower-left
// corner stands at the origin of the window.
enum class Canvas { Window, Measure, Texture };
struct CanvasState {
    Canvas mode = Canvas::Window;
    int originX = 0, originY = 0;
    bool empty = true;
    int left = 0, bottom = 0, right = 0, top = 0;
    unsigned long long digest = 0;
    OglCoverBoxes covered;
};
CanvasState g_canvas;

void mixDigest(unsigned long long value)
{
    // FNV-1a over the value's eight bytes.
    for (int i = 0; i < 8; ++i) {
        g_canvas.digest ^= (value >> (8 * i)) & 0xFF;
        g_canvas.digest *= 1099511628211ull;
    }
}

void mixDigest(const void* pointer)
{
    mixDigest(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
}

// The box of (x, y) to (x + w, y + h) as drawn at the HUD's scale: its edges scaled.
void scaled(int& x, int& y, int& w, int& h)
{
    const float s = t_hudScale;
    if (s == 1.0f)
        return;
    const int left = static_cast<int>(std::lround(x * s)), bottom = static_cast<int>(std::lround(y * s));
    const int right = static_cast<int>(std::lround((x + w) * s)), top = static_cast<int>(std::lround((y + h) * s));
    x = left, y = bottom, w = right - left, h = top - bottom;
}

// The box, which holds something, joins the canvas's boxes and grows its box.
void unite(const OglBox& box)
{
    g_canvas.covered.add(box);
    if (g_canvas.empty) {
        g_canvas.empty = false;
        g_canvas.left = box.left, g_canvas.bottom = box.bottom, g_canvas.right = box.right, g_canvas.top = box.top;
        return;
    }
    g_canvas.left = std::min(g_canvas.left, box.left);
    g_canvas.bottom = std::min(g_canvas.bottom, box.bottom);
    g_canvas.right = std::max(g_canvas.right, box.right);
    g_canvas.top = std::max(g_canvas.top, box.top);
}

// What is drawn in the box of (x, y) to (x + w, y + h), y up, is measured.
void measured(int x, int y, int w, int h)
{
    scaled(x, y, w, h);
    for (int v : {x, y, w, h})
        mixDigest(static_cast<unsigned long long>(static_cast<unsigned>(v)));
    if (w > 0 && h > 0)
        unite(OglBox {x, y, x + w, y + h});
}

constexpr unsigned long long kDigestBasis = 14695981039346656037ull; // FNV-1a's

bool measuring()
{
    return g_canvas.mode == Canvas::Measure;
}

// A viewport in the window's coordinates, on the canvas drawn into.
void hudViewport(int x, int y, int w, int h)
{
    scaled(x, y, w, h);
    g_oglHud.Viewport(x - g_canvas.originX, y - g_canvas.originY, w, h);
}

// The corners of a HUD quad, in the order of its texture coordinates.
constexpr float kQuadCorners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

// One textured quad, the unit square under the HUD's projection, placed by the viewport;
// uv holds the texture coordinates of its corners (0,1), (1,1), (1,0), (0,0).
void hudQuad(const float uv[4][2])
{
    const OglHudEntryPoints& gl = g_oglHud;
    if (g_coreDrawing) {
        if (!g_coreReady || !g_drawingWith)
            return;
        gl.Uniform2fv(g_drawingWith->uv, 4, &uv[0][0]);
        gl.Uniform4fv(g_drawingWith->colour, 1, g_colour);
        gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
        return;
    }
    gl.Begin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        gl.TexCoord2f(uv[i][0], uv[i][1]);
        gl.Vertex2f(kQuadCorners[i][0], kQuadCorners[i][1]);
    }
    gl.End();
}

bool hasExtension(const char* extensions, const char* name)
{
    if (!extensions)
        return false;
    const std::size_t n = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + n, name))
        if ((at == extensions || at[-1] == ' ') && (at[n] == ' ' || at[n] == '\0'))
            return true;
    return false;
}

// The texture state every HUD texture is drawn with.
void textureSettings(unsigned texture, bool mipmaps)
{
    const OglHudEntryPoints& gl = g_oglHud;
    gl.BindTexture(GL_TEXTURE_2D, texture);
    if (!g_coreDrawing) // the core program modulates by itself
        gl.TexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps && !g_esDrawing ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void blendSettings(float r, float g, float b, float a)
{
    const OglHudEntryPoints& gl = g_oglHud;
    g_colour[0] = r;
    g_colour[1] = g;
    g_colour[2] = b;
    g_colour[3] = a;
    if (measuring()) {
        for (float v : g_colour)
            mixDigest(static_cast<unsigned long long>(std::lround(v * 255.0f)));
        return;
    }
    if (!g_coreDrawing) {
        gl.Color4f(r, g, b, a);
        gl.ShadeModel(GL_FLAT);
    }
    if (g_canvas.mode == Canvas::Texture) // the picture's pixels premultiplied, its alpha their coverage
        gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    else
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The enables and disables of the HUD, in their order; the polygon mode between them when
// recorded into the display list.
void hudEnables(bool withPolygonMode)
{
    const OglHudEntryPoints& gl = g_oglHud;
    gl.Enable(GL_TEXTURE_2D);
    gl.Enable(GL_BLEND);
    for (unsigned cap : {GL_LIGHTING, GL_TEXTURE_1D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_CULL_FACE, GL_DEPTH_TEST,
                         GL_ALPHA_TEST, GL_STENCIL_TEST, GL_FOG, GL_COLOR_LOGIC_OP, GL_MULTISAMPLE})
        gl.Disable(cap);
    if (withPolygonMode)
        gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    for (unsigned cap : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_SCISSOR_TEST})
        gl.Disable(cap);
}

constexpr unsigned kProgrammable[4] = {GL_REGISTER_COMBINERS_NV, GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB,
                                       GL_TEXTURE_SHADER_NV};

bool hasProgrammable(const OglCaps& caps, int i)
{
    const bool has[4] = {caps.registerCombiners, caps.vertexProgram, caps.fragmentProgram, caps.textureShader};
    return has[i];
}

} // namespace

void OglHudEntryPoints::load(Resolver resolve)
{
    if (!resolve)
        return;
    resolveGlEntry(GenTextures, resolve, "glGenTextures");
    resolveGlEntry(DeleteTextures, resolve, "glDeleteTextures");
    resolveGlEntry(BindTexture, resolve, "glBindTexture");
    resolveGlEntry(TexEnvf, resolve, "glTexEnvf");
    resolveGlEntry(TexParameteri, resolve, "glTexParameteri");
    resolveGlEntry(GetTexParameteriv, resolve, "glGetTexParameteriv");
    resolveGlEntry(TexImage2D, resolve, "glTexImage2D");
    resolveGlEntry(Color4f, resolve, "glColor4f");
    resolveGlEntry(ShadeModel, resolve, "glShadeModel");
    resolveGlEntry(BlendFunc, resolve, "glBlendFunc");
    resolveGlEntry(Viewport, resolve, "glViewport");
    resolveGlEntry(Begin, resolve, "glBegin");
    resolveGlEntry(End, resolve, "glEnd");
    resolveGlEntry(TexCoord2f, resolve, "glTexCoord2f");
    resolveGlEntry(Vertex2f, resolve, "glVertex2f");
    resolveGlEntry(GenLists, resolve, "glGenLists");
    resolveGlEntry(NewList, resolve, "glNewList");
    resolveGlEntry(EndList, resolve, "glEndList");
    resolveGlEntry(CallList, resolve, "glCallList");
    resolveGlEntry(DeleteLists, resolve, "glDeleteLists");
    resolveGlEntry(PushAttrib, resolve, "glPushAttrib");
    resolveGlEntry(PopAttrib, resolve, "glPopAttrib");
    resolveGlEntry(PushClientAttrib, resolve, "glPushClientAttrib");
    resolveGlEntry(PopClientAttrib, resolve, "glPopClientAttrib");
    resolveGlEntry(PixelStorei, resolve, "glPixelStorei");
    resolveGlEntry(MatrixMode, resolve, "glMatrixMode");
    resolveGlEntry(PushMatrix, resolve, "glPushMatrix");
    resolveGlEntry(PopMatrix, resolve, "glPopMatrix");
    resolveGlEntry(LoadIdentity, resolve, "glLoadIdentity");
    resolveGlEntry(Ortho, resolve, "glOrtho");
    resolveGlEntry(Enable, resolve, "glEnable");
    resolveGlEntry(Disable, resolve, "glDisable");
    resolveGlEntry(PolygonMode, resolve, "glPolygonMode");
    resolveGlEntry(DrawBuffer, resolve, "glDrawBuffer");
    resolveGlEntry(GetIntegerv, resolve, "glGetIntegerv");
    resolveGlEntry(GetString, resolve, "glGetString");
    resolveGlEntry(ActiveTexture, resolve, "glActiveTextureARB", "glActiveTexture");
    resolveGlEntry(GetHandleARB, resolve, "glGetHandleARB");
    resolveGlEntry(UseProgramObjectARB, resolve, "glUseProgramObjectARB", "glUseProgram");
    resolveGlEntry(BindBuffer, resolve, "glBindBufferARB", "glBindBuffer");
    resolveGlEntry(DeleteBuffers, resolve, "glDeleteBuffersARB", "glDeleteBuffers");
    resolveGlEntry(BindFramebuffer, resolve, "glBindFramebuffer", "glBindFramebufferEXT");
    resolveGlEntry(GetCurrentContext, resolve, "glXGetCurrentContext");
    resolveGlEntry(CreateShader, resolve, "glCreateShader");
    resolveGlEntry(ShaderSource, resolve, "glShaderSource");
    resolveGlEntry(CompileShader, resolve, "glCompileShader");
    resolveGlEntry(GetShaderiv, resolve, "glGetShaderiv");
    resolveGlEntry(CreateProgram, resolve, "glCreateProgram");
    resolveGlEntry(AttachShader, resolve, "glAttachShader");
    resolveGlEntry(LinkProgram, resolve, "glLinkProgram");
    resolveGlEntry(GetProgramiv, resolve, "glGetProgramiv");
    resolveGlEntry(DeleteShader, resolve, "glDeleteShader");
    resolveGlEntry(DeleteProgram, resolve, "glDeleteProgram");
    resolveGlEntry(GetUniformLocation, resolve, "glGetUniformLocation");
    resolveGlEntry(Uniform2fv, resolve, "glUniform2fv");
    resolveGlEntry(Uniform4fv, resolve, "glUniform4fv");
    resolveGlEntry(Uniform1i, resolve, "glUniform1i");
    resolveGlEntry(UseProgram, resolve, "glUseProgram");
    resolveGlEntry(GenVertexArrays, resolve, "glGenVertexArrays");
    resolveGlEntry(BindVertexArray, resolve, "glBindVertexArray");
    resolveGlEntry(DeleteVertexArrays, resolve, "glDeleteVertexArrays");
    resolveGlEntry(DrawArrays, resolve, "glDrawArrays");
    resolveGlEntry(BlendFuncSeparate, resolve, "glBlendFuncSeparate");
    resolveGlEntry(BlendEquationSeparate, resolve, "glBlendEquationSeparate");
    resolveGlEntry(IsEnabled, resolve, "glIsEnabled");
    resolveGlEntry(BindSampler, resolve, "glBindSampler");
    resolveGlEntry(GenerateMipmap, resolve, "glGenerateMipmap");
    resolveGlEntry(GenFramebuffers, resolve, "glGenFramebuffers", "glGenFramebuffersEXT");
    resolveGlEntry(DeleteFramebuffers, resolve, "glDeleteFramebuffers", "glDeleteFramebuffersEXT");
    resolveGlEntry(FramebufferTexture2D, resolve, "glFramebufferTexture2D", "glFramebufferTexture2DEXT");
    resolveGlEntry(CheckFramebufferStatus, resolve, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT");
    resolveGlEntry(ClearColor, resolve, "glClearColor");
    resolveGlEntry(Clear, resolve, "glClear");
    resolveGlEntry(GetFloatv, resolve, "glGetFloatv");
    resolveGlEntry(GetTexEnviv, resolve, "glGetTexEnviv");
    resolveGlEntry(TexEnvi, resolve, "glTexEnvi");
    resolveGlEntry(BindAttribLocation, resolve, "glBindAttribLocation");
    resolveGlEntry(GenBuffers, resolve, "glGenBuffers");
    resolveGlEntry(BufferData, resolve, "glBufferData");
    resolveGlEntry(VertexAttribPointer, resolve, "glVertexAttribPointer");
    resolveGlEntry(EnableVertexAttribArray, resolve, "glEnableVertexAttribArray");
    resolveGlEntry(DisableVertexAttribArray, resolve, "glDisableVertexAttribArray");
    resolveGlEntry(GetVertexAttribiv, resolve, "glGetVertexAttribiv");
    resolveGlEntry(GetVertexAttribPointerv, resolve, "glGetVertexAttribPointerv");
}

bool OglHudEntryPoints::pictureComplete() const
{
    return GenFramebuffers && DeleteFramebuffers && FramebufferTexture2D && CheckFramebufferStatus && BindFramebuffer &&
           BlendFuncSeparate;
}

bool OglHudEntryPoints::coreComplete() const
{
    return CreateShader && ShaderSource && CompileShader && GetShaderiv && CreateProgram && AttachShader &&
           LinkProgram && GetProgramiv && DeleteShader && DeleteProgram && GetUniformLocation && Uniform2fv &&
           Uniform4fv && Uniform1i && UseProgram && GenVertexArrays && BindVertexArray && DeleteVertexArrays &&
           DrawArrays && BlendFuncSeparate && BlendEquationSeparate && IsEnabled && GenerateMipmap && BindFramebuffer &&
           BindBuffer && ActiveTexture;
}

bool OglHudEntryPoints::esComplete() const
{
    return GenTextures && DeleteTextures && BindTexture && TexParameteri && GetTexParameteriv && TexImage2D &&
           BlendFunc && Viewport && PixelStorei && Enable && Disable && GetIntegerv && GetString && GetCurrentContext &&
           ClearColor && Clear && GetFloatv && CreateShader && ShaderSource && CompileShader && GetShaderiv &&
           CreateProgram && AttachShader && LinkProgram && GetProgramiv && DeleteShader && DeleteProgram &&
           GetUniformLocation && Uniform2fv && Uniform4fv && Uniform1i && UseProgram && DrawArrays && BlendFuncSeparate &&
           BlendEquationSeparate && IsEnabled && BindFramebuffer && BindBuffer && DeleteBuffers && ActiveTexture &&
           BindAttribLocation && GenBuffers && BufferData && VertexAttribPointer && EnableVertexAttribArray &&
           DisableVertexAttribArray && GetVertexAttribiv && GetVertexAttribPointerv;
}

int oglEsVersion(const unsigned char* (*getString)(unsigned))
{
    const char* version = getString ? reinterpret_cast<const char*>(getString(GL_VERSION)) : nullptr;
    int major = 0;
    if (!version || std::sscanf(version, "OpenGL ES %d", &major) != 1)
        return 0;
    return major;
}

bool oglCoreProfile(const unsigned char* (*getString)(unsigned), void (*getIntegerv)(unsigned, int*))
{
    const char* version = getString ? reinterpret_cast<const char*>(getString(GL_VERSION)) : nullptr;
    int major = 0, minor = 0;
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2 || major < 3 || !getIntegerv)
        return false;
    int flags = 0;
    getIntegerv(GL_CONTEXT_FLAGS, &flags); // 3.0 and later
    if (major == 3 && minor < 2)
        return (flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) != 0;
    int profile = 0;
    getIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    return (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
}

void releaseCoreObjects()
{
    void* context = currentHudContext();
    for (CoreObjects& set : g_core) {
        if (!context || set.context != context)
            continue;
        if (set.program)
            g_oglHud.DeleteProgram(set.program);
        if (set.vertexArray)
            g_oglHud.DeleteVertexArrays(1, &set.vertexArray);
        if (set.corners)
            g_oglHud.DeleteBuffers(1, &set.corners);
        set = CoreObjects {};
    }
}

void forgetCoreObjects(void* context)
{
    for (CoreObjects& set : g_core)
        if (context && set.context == context) {
            // The program waits with the context's other names; its vertex array goes with it.
            deleteLater(context, OglNameKind::Program, set.program);
            deleteLater(context, OglNameKind::Buffer, set.corners);
            set = CoreObjects {};
        }
}

bool OglHudEntryPoints::complete() const
{
    if (esComplete())
        return true;
    return GenTextures && DeleteTextures && BindTexture && TexEnvf && TexParameteri && GetTexParameteriv &&
           TexImage2D && Color4f && ShadeModel && BlendFunc && Viewport && Begin && End && TexCoord2f && Vertex2f &&
           GenLists && NewList && EndList && CallList && DeleteLists && PushAttrib && PopAttrib && PushClientAttrib &&
           PopClientAttrib && PixelStorei && MatrixMode && PushMatrix && PopMatrix && LoadIdentity && Ortho && Enable &&
           Disable && PolygonMode && DrawBuffer && GetIntegerv && GetString && GetCurrentContext && ClearColor && Clear &&
           GetFloatv && GetTexEnviv && TexEnvi;
}

OglCaps OglCaps::probe()
{
    OglCaps caps;
    if (const int es = oglEsVersion(g_oglHud.GetString)) {
        // The HUD's own program on unit 0; pixel-unpack buffers from ES 3 on.
        caps.core = true;
        caps.es = es;
        caps.multitexture = true;
        caps.pixelBuffers = es >= 3;
        caps.framebufferObjects = true;
        caps.textureUnits = 1;
        return caps;
    }
    if (oglCoreProfile(g_oglHud.GetString, g_oglHud.GetIntegerv)) {
        // Buffers, framebuffers and texture units are core; the guard touches unit 0 only.
        caps.core = true;
        caps.multitexture = g_oglHud.ActiveTexture != nullptr;
        caps.pixelBuffers = g_oglHud.BindBuffer != nullptr;
        caps.framebufferObjects = g_oglHud.BindFramebuffer != nullptr;
        caps.textureUnits = 1;
        return caps;
    }
    const char* ext = g_oglHud.GetString ? reinterpret_cast<const char*>(g_oglHud.GetString(GL_EXTENSIONS)) : nullptr;
    if (!ext)
        return caps;
    caps.registerCombiners = hasExtension(ext, "GL_NV_register_combiners");
    caps.vertexProgram = hasExtension(ext, "GL_ARB_vertex_program");
    caps.fragmentProgram = hasExtension(ext, "GL_ARB_fragment_program");
    caps.textureShader = hasExtension(ext, "GL_NV_texture_shader");
    caps.shaderObjects = hasExtension(ext, "GL_ARB_shader_objects") && g_oglHud.UseProgramObjectARB;
    caps.multitexture = hasExtension(ext, "GL_ARB_multitexture") && g_oglHud.ActiveTexture;
    caps.pixelBuffers = hasExtension(ext, "GL_ARB_pixel_buffer_object") && g_oglHud.BindBuffer;
    caps.framebufferObjects = (hasExtension(ext, "GL_ARB_framebuffer_object") || hasExtension(ext, "GL_EXT_framebuffer_object")) &&
                              g_oglHud.BindFramebuffer;
    if (caps.multitexture)
        g_oglHud.GetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &caps.textureUnits);
    return caps;
}

const KRApi& oglWidgetApi()
{
    static const KRApi api = [] {
        KRApi a;
        a.ySign = -1;
        a.releaseDropsHandlers = false;
        a.wrapBoxKeepsHeight = false;
        a.textBlockUsesOverride = false;
        a.statusTextDy = 2;
        a.makeSprite = [] { return std::make_unique<KRSpriteOgl>(); };
        return a;
    }();
    return api;
}

long KRSpriteOgl::Create(const KRImage* image)
{
    if (!image || !image->pixels)
        return KR_E_INVALIDARG;
    if (!g_oglHud.complete())
        return KR_E_FAIL;
    Release();
    m_image = image;
    if (!makeTexture()) {
        m_image = nullptr;
        return KR_E_FAIL;
    }
    return KR_OK;
}

bool KRSpriteOgl::makeTexture()
{
    unsigned name = 0;
    g_oglHud.GenTextures(1, &name);
    if (name == 0)
        return false;
    textureSettings(name, false);
    const int width = static_cast<int>(m_image->textureWidth), height = static_cast<int>(m_image->textureHeight);
    if (g_esDrawing) {
        // OpenGL ES takes bytes R, G, B, A only: the picture is turned round once, for its upload.
        std::vector<uint32_t> rgba(m_image->pixels, m_image->pixels + static_cast<std::size_t>(width) * height);
        for (uint32_t& p : rgba)
            p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        g_oglHud.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    } else {
        // The pictures are 0xAARRGGBB words: bytes B, G, R, A in memory.
        g_oglHud.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, m_image->pixels);
    }
    m_texture.setCurrent(name);
    return m_texture.current() != 0;
}

void KRSpriteOgl::Release()
{
    m_texture.release();
    m_image = nullptr;
}

long KRSpriteOgl::Draw(int x, int y)
{
    if (!m_image)
        return KR_E_FAIL;
    const int h = static_cast<int>(m_image->height);
    if (measuring()) {
        // The texture's columns right of the picture are clear: they cover nothing.
        mixDigest(m_image);
        measured(x, y - h, static_cast<int>(m_image->width), h);
        return KR_OK;
    }
    if (!m_texture.current() && !makeTexture())
        return KR_E_FAIL;
    const float v = static_cast<float>(m_image->height) / static_cast<float>(m_image->textureHeight);
    hudViewport(x, y - h, static_cast<int>(m_image->textureWidth), h);
    blendSettings(1, 1, 1, 1);
    textureSettings(m_texture.current(), false);
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, v}, {0, v}};
    hudQuad(uv);
    return KR_OK;
}

KRTextOgl::~KRTextOgl()
{
    int ignored = 0;
    if (!m_fonts.empty())
        ReleaseDeviceObjects(ignored);
}

long KRTextOgl::InitDeviceObjects(ClientSize window)
{
    if (!window)
        return KR_E_INVALIDARG;
    m_window = std::move(window);
    m_autoMip = CanAutoGenMipmaps();
    m_created = true;
    return KR_OK;
}

void KRTextOgl::ReleaseDeviceObjects(int& objectCount)
{
    for (auto& names : m_textures) {
        names->release();
        --objectCount;
    }
    m_textures.clear();
    for (Measured& m : m_measured)
        m = Measured {};
    dropFonts();
    m_created = false;
}

namespace {
// A font's atlas as a texture of the current context; 0 when none could be made.
unsigned fontTexture(const KRFontAtlas& atlas, bool mipmaps)
{
    unsigned name = 0;
    g_oglHud.GenTextures(1, &name);
    if (name == 0)
        return 0;
    mipmaps = mipmaps && !g_esDrawing;
    textureSettings(name, mipmaps);
    if (!g_coreDrawing)
        g_oglHud.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
    g_oglHud.TexImage2D(GL_TEXTURE_2D, 0, g_esDrawing ? GL_RGBA : GL_RGBA8, static_cast<int>(atlas.atlasWidth),
                        static_cast<int>(atlas.atlasHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas.pixels.data());
    if (g_coreDrawing && mipmaps)
        g_oglHud.GenerateMipmap(GL_TEXTURE_2D);
    return name;
}
} // namespace

long KRTextOgl::AddFont(int& id, int size, const char* face, int& objectCount, bool bold)
{
    if (size <= 0 || !face || !g_oglHud.complete())
        return KR_E_FAIL;
    auto atlas = std::make_unique<KRFontAtlas>();
    if (!atlas->Build(static_cast<uint32_t>(size), face, bold))
        return KR_E_FAIL;
    auto names = std::make_unique<OglNamePerContext>();
    const unsigned name = fontTexture(*atlas, m_autoMip != 0);
    if (name == 0)
        return KR_E_FAIL;
    names->setCurrent(name);
    atlas->texture = name; // the first context's; each context's is in m_textures
    id = AdoptFont(std::move(atlas));
    m_textures.push_back(std::move(names));
    ++objectCount;
    return KR_OK;
}

unsigned KRTextOgl::textureOf(const KRFontAtlas& font)
{
    for (std::size_t i = 0; i < m_fonts.size() && i < m_textures.size(); ++i) {
        if (m_fonts[i].get() != &font)
            continue;
        OglNamePerContext& names = *m_textures[i];
        if (!names.current())
            if (const unsigned name = fontTexture(font, m_autoMip != 0))
                names.setCurrent(name);
        return names.current();
    }
    return 0;
}

long KRTextOgl::DrawText(int x, int y, int size, const char* text, int fontId, uint32_t colour, int* lines, int* xEnd,
                         int* yEnd, int indent)
{
    if (!text || !*text)
        return KR_E_FAIL;
    const KRFontAtlas* f = font(fontId);
    if (!f)
        return KR_E_FAIL;
    int width = 0, height = 0;
    if (!m_window || !m_window(width, height))
        return KR_E_FAIL;
    if (measuring())
        return measureText(x, y, size, text, fontId, colour, width, height, lines, xEnd, yEnd, indent);
    const unsigned texture = textureOf(*f);
    if (texture == 0)
        return KR_E_FAIL;
    const OglHudEntryPoints& gl = g_oglHud;
    blendSettings(((colour >> 16) & 255) / 255.0f, ((colour >> 8) & 255) / 255.0f, (colour & 255) / 255.0f,
                  (colour >> 24) / 255.0f);
    textureSettings(texture, true);
    if (!g_coreDrawing && width > 0 && height > 0) {
        // Every glyph in one draw, placed in the client area's pixels under one viewport over
        // all of it: a draw and a viewport of its own for each glyph cost the game's frame far
        // more than the glyphs themselves.
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        hudViewport(0, 0, width, height);
        gl.Begin(GL_QUADS);
        const long laid = LayoutUp(x, y, size, text, fontId, width, height, lines, xEnd, yEnd, indent,
                                   [&](const KRGlyphQuad& q) {
                                       for (int i = 0; i < 4; ++i) {
                                           gl.TexCoord2f(static_cast<float>(q.glyph->uv[i][0]),
                                                         static_cast<float>(q.glyph->uv[i][1]));
                                           gl.Vertex2f((q.x + kQuadCorners[i][0] * q.width) / w,
                                                       (q.y + kQuadCorners[i][1] * q.height) / h);
                                       }
                                       ++m_quads;
                                   });
        gl.End();
        return laid;
    }
    return LayoutUp(x, y, size, text, fontId, width, height, lines, xEnd, yEnd, indent, [&](const KRGlyphQuad& q) {
        const KRGlyph& g = *q.glyph;
        hudViewport(q.x, q.y, q.width, q.height);
        float uv[4][2];
        for (int i = 0; i < 4; ++i) {
            uv[i][0] = static_cast<float>(g.uv[i][0]);
            uv[i][1] = static_cast<float>(g.uv[i][1]);
        }
        hudQuad(uv);
        ++m_quads;
    });
}

long KRTextOgl::measureText(int x, int y, int size, const char* text, int fontId, uint32_t colour, int width,
                            int height, int* lines, int* xEnd, int* yEnd, int indent)
{
    // Marks an answer the layout leaves unwritten.
    constexpr int kUnset = INT32_MIN;
    blendSettings(((colour >> 16) & 255) / 255.0f, ((colour >> 8) & 255) / 255.0f, (colour & 255) / 255.0f,
                  (colour >> 24) / 255.0f);
    const auto layout = [&](int* l, int* xe, int* ye) {
        return LayoutUp(x, y, size, text, fontId, width, height, l, xe, ye, indent, [](const KRGlyphQuad& q) {
            mixDigest(q.glyph);
            measured(q.x, q.y, q.width, q.height);
        });
    };
    if (m_layoutTable) // the lines are recorded as they are laid out
        return layout(lines, xEnd, yEnd);
    const KRFontAtlas* atlas = font(fontId);
    const auto sameLayout = [&](const Measured& m) {
        return m.font == atlas && m.x == x && m.y == y && m.size == size && m.width == width && m.height == height &&
               m.indent == indent && m.colour == colour && m.wrap == m_wrap && m.floorOn == m_floorOn &&
               m.floor == m_floor && std::equal(std::begin(m.clip), std::end(m.clip), m_clip) &&
               m.scale == t_hudScale && m.text == text;
    };
    const Measured* known = nullptr;
    for (const Measured& m : m_measured)
        if (m.font && sameLayout(m))
            known = &m;
    if (!known) {
        // Measured on a canvas of its own, so that what it adds is added alike at every later measure.
        Measured& m = m_measured[m_nextMeasured];
        m_nextMeasured = (m_nextMeasured + 1) % kMeasuredKept;
        m = Measured {text, atlas, x, y, size, width, height, indent, colour, m_wrap, m_floorOn, m_floor,
                      {m_clip[0], m_clip[1], m_clip[2], m_clip[3]}, t_hudScale};
        m.lines = m.xEnd = m.yEnd = kUnset;
        const CanvasState outer = g_canvas;
        g_canvas = CanvasState {};
        g_canvas.mode = Canvas::Measure;
        g_canvas.digest = kDigestBasis;
        m.result = layout(&m.lines, &m.xEnd, &m.yEnd);
        m.covered = g_canvas.covered;
        m.digest = g_canvas.digest;
        g_canvas = outer;
        known = &m;
    }
    mixDigest(known->digest);
    for (int i = 0; i < known->covered.count(); ++i)
        unite(known->covered[i]);
    for (auto [out, value] : {std::pair {lines, known->lines}, std::pair {xEnd, known->xEnd}, std::pair {yEnd, known->yEnd}})
        if (out && value != kUnset)
            *out = value;
    return known->result;
}

COglTextureUnitState::COglTextureUnitState(bool multitexture, int units)
    : m_active(multitexture && g_oglHud.ActiveTexture && units > 0), m_units(units)
{
    if (!m_active)
        return;
    const OglHudEntryPoints& gl = g_oglHud;
    m_saved = new Unit[static_cast<std::size_t>(units)];
    gl.GetIntegerv(GL_ACTIVE_TEXTURE_ARB, &m_activeUnit);
    for (int i = 0; i < units; ++i) {
        Unit& u = m_saved[i];
        gl.ActiveTexture(GL_TEXTURE0_ARB + static_cast<unsigned>(i));
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &u.texture);
        gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &u.mag);
        gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &u.min);
        gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &u.wrapS);
        gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &u.wrapT);
    }
    gl.ActiveTexture(GL_TEXTURE0_ARB);
}

COglTextureUnitState::~COglTextureUnitState()
{
    if (!m_active)
        return;
    const OglHudEntryPoints& gl = g_oglHud;
    for (int i = 0; i < m_units; ++i) {
        const Unit& u = m_saved[i];
        gl.ActiveTexture(GL_TEXTURE0_ARB + static_cast<unsigned>(i));
        gl.BindTexture(GL_TEXTURE_2D, static_cast<unsigned>(u.texture));
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, u.mag);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, u.min);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, u.wrapS);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, u.wrapT);
    }
    delete[] m_saved;
    gl.ActiveTexture(static_cast<unsigned>(m_activeUnit));
}

namespace {

// The game's draw framebuffer into saved, the window's bound for drawing.
void drawIntoWindow(const OglCaps& caps, int& saved)
{
    if (!caps.framebufferObjects)
        return;
    g_oglHud.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved);
    if (saved != 0)
        g_oglHud.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void drawIntoGame(const OglCaps& caps, int saved)
{
    if (caps.framebufferObjects && saved != 0)
        g_oglHud.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<unsigned>(saved));
}

// The texture (of the active unit), projection and modelview matrices pushed and set to the
// HUD's unit-cube projection; popped again.
void pushHudMatrices()
{
    const OglHudEntryPoints& gl = g_oglHud;
    for (unsigned mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        gl.MatrixMode(mode);
        gl.PushMatrix();
        gl.LoadIdentity();
        if (mode == GL_PROJECTION)
            gl.Ortho(0, 1, 0, 1, 0, 1);
    }
}

void popHudMatrices()
{
    for (unsigned mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        g_oglHud.MatrixMode(mode);
        g_oglHud.PopMatrix();
    }
}

// Only unit 0 textures the HUD: every other unit's texturing off (the attribute stack gives it
// back), unit 0 left active.
void otherUnitsOff(const OglCaps& caps)
{
    if (!caps.multitexture || caps.textureUnits <= 1)
        return;
    const OglHudEntryPoints& gl = g_oglHud;
    for (int i = 1; i < caps.textureUnits; ++i) {
        gl.ActiveTexture(GL_TEXTURE0_ARB + static_cast<unsigned>(i));
        for (unsigned cap : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP})
            gl.Disable(cap);
    }
    gl.ActiveTexture(GL_TEXTURE0_ARB);
}

// The programmable stages off, their enables and the game's program kept; given back.
void programmableOff(const OglCaps& caps, int (&saved)[4], int& program)
{
    const OglHudEntryPoints& gl = g_oglHud;
    for (int i = 0; i < 4; ++i)
        if (hasProgrammable(caps, i)) {
            gl.GetIntegerv(kProgrammable[i], &saved[i]);
            gl.Disable(kProgrammable[i]);
        }
    if (caps.shaderObjects) {
        if (gl.GetHandleARB)
            program = static_cast<int>(gl.GetHandleARB(GL_PROGRAM_OBJECT_ARB));
        else
            gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
        if (program != 0)
            gl.UseProgramObjectARB(0);
    }
}

void programmableBack(const OglCaps& caps, const int (&saved)[4], int program)
{
    const OglHudEntryPoints& gl = g_oglHud;
    for (int i = 0; i < 4; ++i)
        if (hasProgrammable(caps, i) && saved[i] != 0)
            gl.Enable(kProgrammable[i]);
    if (caps.shaderObjects && program != 0)
        gl.UseProgramObjectARB(static_cast<unsigned>(program));
}

} // namespace

// The HUD binds and sets textures on unit 0 only; the other units it only switches off, which
// the attribute stack gives back: their bindings and parameters are not read and set every frame.
COglStateGuard::COglStateGuard(const OglCaps& caps, bool useDisplayList, unsigned stateList, OglGuardScope scope)
    : m_caps(caps), m_scope(scope)
{
    if (m_caps.core) {
        saveCore();
        return;
    }
    if (m_scope == OglGuardScope::OneQuad) {
        saveQuad();
        return;
    }
    m_units = std::make_unique<COglTextureUnitState>(caps.multitexture, std::min(caps.textureUnits, 1));
    const OglHudEntryPoints& gl = g_oglHud;
    gl.PushAttrib(0x000FFFFF);
    // The pixel-store state and any buffer bound for unpacking would change the HUD's uploads.
    gl.PushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    gl.PixelStorei(GL_UNPACK_SWAP_BYTES, 0);
    gl.PixelStorei(GL_UNPACK_LSB_FIRST, 0);
    if (m_caps.pixelBuffers) {
        gl.GetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &m_unpackBuffer);
        gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    // The HUD goes into the window's own back buffer.
    drawIntoWindow(m_caps, m_drawFramebuffer);
    pushHudMatrices();
    gl.Color4f(1, 1, 1, 1);
    if (useDisplayList && stateList != 0)
        gl.CallList(stateList);
    else
        hudEnables(false);
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl.DrawBuffer(GL_BACK);
    otherUnitsOff(m_caps);
    programmableOff(m_caps, m_saved, m_program);
}

COglStateGuard::~COglStateGuard()
{
    if (m_caps.core) {
        restoreCore();
        return;
    }
    if (m_scope == OglGuardScope::OneQuad) {
        restoreQuad();
        return;
    }
    const OglHudEntryPoints& gl = g_oglHud;
    programmableBack(m_caps, m_saved, m_program);
    // The matrices were pushed with unit 0 active; the HUD leaves it so.
    popHudMatrices();
    drawIntoGame(m_caps, m_drawFramebuffer);
    if (m_caps.pixelBuffers)
        gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<unsigned>(m_unpackBuffer));
    gl.PopClientAttrib();
    gl.PopAttrib();
    // Last: the attribute stack was pushed with unit 0 active, the game's own unit comes back
    // with the per-unit bindings.
    m_units.reset();
}

// One quad of the HUD's own texture on unit 0, its colour and texture coordinates given per
// vertex: the attribute stack keeps the enables (of every unit), the blending and draw buffer,
// the current colour and texture coordinates, the viewport and the polygon mode; the rest it
// changes is read and put back here. No texture parameter, pixel store or lighting state is
// touched under it.
void COglStateGuard::saveQuad()
{
    const OglHudEntryPoints& gl = g_oglHud;
    gl.PushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT | GL_POLYGON_BIT);
    drawIntoWindow(m_caps, m_drawFramebuffer);
    gl.GetIntegerv(GL_MATRIX_MODE, &m_matrixMode);
    if (m_caps.multitexture && m_caps.textureUnits > 0)
        gl.GetIntegerv(GL_ACTIVE_TEXTURE_ARB, &m_activeUnit);
    otherUnitsOff(m_caps);
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &m_texture0);
    gl.GetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &m_env0);
    pushHudMatrices();
    hudEnables(false);
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl.DrawBuffer(GL_BACK);
    programmableOff(m_caps, m_saved, m_program);
}

void COglStateGuard::restoreQuad()
{
    const OglHudEntryPoints& gl = g_oglHud;
    programmableBack(m_caps, m_saved, m_program);
    popHudMatrices();
    gl.MatrixMode(static_cast<unsigned>(m_matrixMode));
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, m_env0);
    gl.BindTexture(GL_TEXTURE_2D, static_cast<unsigned>(m_texture0));
    if (m_caps.multitexture && m_caps.textureUnits > 0)
        gl.ActiveTexture(static_cast<unsigned>(m_activeUnit));
    drawIntoGame(m_caps, m_drawFramebuffer);
    gl.PopAttrib();
}

namespace {
// The target that binds a framebuffer for drawing: an OpenGL ES 2.0 context has one binding for
// reading and drawing.
unsigned drawFramebufferTarget(const OglCaps& caps)
{
    return caps.es == 2 ? GL_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER;
}
} // namespace

// On OpenGL ES only what the context's version has is read and set: no polygon mode or draw
// buffer, no vertex array objects (attribute 0 and the array buffer binding are put aside instead),
// and from ES 3 on the unpack rows, the unpack buffer and the sampler.
void COglStateGuard::saveCore()
{
    const OglHudEntryPoints& gl = g_oglHud;
    const int es = m_caps.es;
    const bool es2 = es == 2;
    g_coreDrawing = true;
    g_esDrawing = es;
    CoreObjects* objects = coreObjects(es != 0);
    g_drawingWith = objects;
    g_coreReady = objects != nullptr;
    m_coreReady = g_coreReady;
    CoreState& s = m_core;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    if (es) {
        gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
        gl.GetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &s.attribEnabled);
        gl.GetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &s.attribSize);
        gl.GetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_TYPE, &s.attribType);
        gl.GetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &s.attribNormalized);
        gl.GetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &s.attribStride);
        gl.GetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &s.attribBuffer);
        gl.GetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &s.attribPointer);
    } else {
        gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
    }
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    if (gl.BindSampler && !es2)
        gl.GetIntegerv(GL_SAMPLER_BINDING, &s.sampler);
    gl.GetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrcRgb);
    gl.GetIntegerv(GL_BLEND_DST_RGB, &s.blendDstRgb);
    gl.GetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrcAlpha);
    gl.GetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDstAlpha);
    gl.GetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEqRgb);
    gl.GetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blendEqAlpha);
    s.blend = gl.IsEnabled(GL_BLEND);
    s.depth = gl.IsEnabled(GL_DEPTH_TEST);
    s.cull = gl.IsEnabled(GL_CULL_FACE);
    s.scissor = gl.IsEnabled(GL_SCISSOR_TEST);
    s.stencil = gl.IsEnabled(GL_STENCIL_TEST);
    gl.GetIntegerv(GL_VIEWPORT, s.viewport);
    if (!es)
        gl.GetIntegerv(GL_POLYGON_MODE, s.polygonMode);
    const bool uploads = m_scope == OglGuardScope::Hud;
    if (uploads) {
        gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
        if (!es2) {
            gl.GetIntegerv(GL_UNPACK_ROW_LENGTH, &s.unpackRowLength);
            gl.GetIntegerv(GL_UNPACK_SKIP_ROWS, &s.unpackSkipRows);
            gl.GetIntegerv(GL_UNPACK_SKIP_PIXELS, &s.unpackSkipPixels);
            gl.GetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &m_unpackBuffer);
        }
        gl.GetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColour); // a picture's texture is cleared
    }
    // GL_DRAW_FRAMEBUFFER_BINDING is ES 2.0's GL_FRAMEBUFFER_BINDING.
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_drawFramebuffer);
    if (m_drawFramebuffer != 0)
        gl.BindFramebuffer(drawFramebufferTarget(m_caps), 0);
    if (!es)
        gl.GetIntegerv(GL_DRAW_BUFFER, &s.drawBuffer);
    // The HUD's own state.
    if (uploads) {
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (!es2) {
            gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
            gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        }
        if (m_unpackBuffer != 0)
            gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    if (!es)
        gl.DrawBuffer(GL_BACK);
    if (gl.BindSampler && s.sampler != 0)
        gl.BindSampler(0, 0);
    gl.Enable(GL_BLEND);
    gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (unsigned cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST})
        gl.Disable(cap);
    if (!es)
        gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (objects) {
        gl.UseProgram(objects->program);
        if (es) {
            gl.BindBuffer(GL_ARRAY_BUFFER, objects->corners);
            gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
            gl.EnableVertexAttribArray(0);
        } else {
            gl.BindVertexArray(objects->vertexArray);
        }
        gl.Uniform1i(objects->sampler, 0);
    }
}

void COglStateGuard::restoreCore()
{
    const OglHudEntryPoints& gl = g_oglHud;
    const CoreState& s = m_core;
    const int es = m_caps.es;
    gl.UseProgram(static_cast<unsigned>(s.program));
    if (es) {
        // Attribute 0 as the game left it: its array's buffer bound while its pointer is set.
        gl.BindBuffer(GL_ARRAY_BUFFER, static_cast<unsigned>(s.attribBuffer));
        gl.VertexAttribPointer(0, s.attribSize, static_cast<unsigned>(s.attribType),
                               static_cast<unsigned char>(s.attribNormalized), s.attribStride, s.attribPointer);
        s.attribEnabled ? gl.EnableVertexAttribArray(0) : gl.DisableVertexAttribArray(0);
        gl.BindBuffer(GL_ARRAY_BUFFER, static_cast<unsigned>(s.arrayBuffer));
    } else {
        gl.BindVertexArray(static_cast<unsigned>(s.vertexArray));
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, static_cast<unsigned>(s.texture));
    if (gl.BindSampler && s.sampler != 0)
        gl.BindSampler(0, static_cast<unsigned>(s.sampler));
    gl.ActiveTexture(static_cast<unsigned>(s.activeTexture));
    gl.BlendFuncSeparate(static_cast<unsigned>(s.blendSrcRgb), static_cast<unsigned>(s.blendDstRgb),
                         static_cast<unsigned>(s.blendSrcAlpha), static_cast<unsigned>(s.blendDstAlpha));
    gl.BlendEquationSeparate(static_cast<unsigned>(s.blendEqRgb), static_cast<unsigned>(s.blendEqAlpha));
    const std::pair<unsigned, unsigned char> enables[] = {
        {GL_BLEND, s.blend}, {GL_DEPTH_TEST, s.depth}, {GL_CULL_FACE, s.cull}, {GL_SCISSOR_TEST, s.scissor},
        {GL_STENCIL_TEST, s.stencil}};
    for (const auto& [cap, on] : enables)
        on ? gl.Enable(cap) : gl.Disable(cap);
    gl.Viewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    if (!es)
        gl.PolygonMode(GL_FRONT_AND_BACK, static_cast<unsigned>(s.polygonMode[0]));
    if (m_scope == OglGuardScope::Hud) {
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, s.unpackAlignment);
        if (es != 2) {
            gl.PixelStorei(GL_UNPACK_ROW_LENGTH, s.unpackRowLength);
            gl.PixelStorei(GL_UNPACK_SKIP_ROWS, s.unpackSkipRows);
            gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, s.unpackSkipPixels);
        }
        if (m_unpackBuffer != 0)
            gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<unsigned>(m_unpackBuffer));
        gl.ClearColor(s.clearColour[0], s.clearColour[1], s.clearColour[2], s.clearColour[3]);
    }
    // The window's draw buffer first, then the game's framebuffer with its own.
    if (!es)
        gl.DrawBuffer(static_cast<unsigned>(s.drawBuffer));
    if (m_drawFramebuffer != 0)
        gl.BindFramebuffer(drawFramebufferTarget(m_caps), static_cast<unsigned>(m_drawFramebuffer));
    g_coreDrawing = false;
    g_esDrawing = 0;
    g_coreReady = false;
    g_drawingWith = nullptr;
}

unsigned COglStateGuard::BuildStateList()
{
    const OglHudEntryPoints& gl = g_oglHud;
    const unsigned list = gl.GenLists(1);
    if (list == 0)
        return 0;
    gl.NewList(list, GL_COMPILE);
    hudEnables(true);
    gl.EndList();
    return list;
}

namespace {
OglBox joined(const OglBox& a, const OglBox& b)
{
    return OglBox {std::min(a.left, b.left), std::min(a.bottom, b.bottom), std::max(a.right, b.right),
                   std::max(a.top, b.top)};
}

bool overlapping(const OglBox& a, const OglBox& b)
{
    return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

// The pixels the box around both covers that neither does (or that both do, counted twice).
int waste(const OglBox& a, const OglBox& b)
{
    return joined(a, b).area() - a.area() - b.area();
}
} // namespace

template <typename Joins>
void OglCoverBoxes::absorb(OglBox& box, Joins joins)
{
    for (int i = 0; i < m_count;) {
        if (joins(m_boxes[i], box)) {
            box = joined(m_boxes[i], box);
            remove(i);
            i = 0;
            continue;
        }
        ++i;
    }
}

void OglCoverBoxes::add(OglBox box)
{
    if (box.right <= box.left || box.top <= box.bottom)
        return;
    absorb(box, [](const OglBox& kept, const OglBox& b) { return overlapping(kept, b) || waste(kept, b) <= kSlack; });
    while (m_count == kKept) {
        int best = 0;
        for (int i = 1; i < m_count; ++i)
            if (waste(m_boxes[i], box) < waste(m_boxes[best], box))
                best = i;
        box = joined(m_boxes[best], box);
        remove(best);
        absorb(box, overlapping);
    }
    m_boxes[m_count++] = box;
}

void OglCoverBoxes::clip(int width, int height)
{
    for (int i = 0; i < m_count;) {
        OglBox& b = m_boxes[i];
        b = OglBox {std::max(b.left, 0), std::max(b.bottom, 0), std::min(b.right, width), std::min(b.top, height)};
        if (b.right <= b.left || b.top <= b.bottom) {
            remove(i);
            continue;
        }
        ++i;
    }
}

bool OglCoverBoxes::operator==(const OglCoverBoxes& other) const
{
    return m_count == other.m_count && std::equal(m_boxes, m_boxes + m_count, other.m_boxes);
}

void OglCachedPicture::show(const OglCaps& caps, int clientWidth, int clientHeight, const std::function<void()>& paint)
{
    const OglHudEntryPoints& gl = g_oglHud;
    const int slot = hudContextSlot();
    if (slot < 0 || !gl.pictureComplete() || !caps.framebufferObjects) {
        COglStateGuard guard(caps, false, 0);
        paint();
        return;
    }
    // What the picture shows and where, with nothing drawn.
    g_canvas = CanvasState {};
    g_canvas.mode = Canvas::Measure;
    g_canvas.digest = kDigestBasis;
    paint();
    const CanvasState measure = g_canvas;
    g_canvas = CanvasState {};
    // Only what lies in the window is kept.
    const int left = std::max(measure.left, 0), bottom = std::max(measure.bottom, 0);
    const int right = std::min(measure.right, clientWidth), top = std::min(measure.top, clientHeight);
    if (measure.empty || right <= left || bottom >= top)
        return;
    Made wanted;
    wanted.digest = measure.digest;
    wanted.x = left;
    wanted.y = bottom;
    wanted.width = right - left;
    wanted.height = top - bottom;
    wanted.covered = measure.covered;
    wanted.covered.clip(clientWidth, clientHeight);
    Made& made = m_made[slot];
    const unsigned texture = m_texture.current();
    if (texture == 0 || made.texture != texture || made.digest != wanted.digest || made.x != wanted.x ||
        made.y != wanted.y || made.width != wanted.width || made.height != wanted.height ||
        !(made.covered == wanted.covered)) {
        wanted.texture = texture != 0 && made.texture == texture && made.width == wanted.width &&
                                 made.height == wanted.height
                             ? texture
                             : 0;
        made = wanted;
        if (!paintTexture(caps, made, paint)) {
            made = Made {};
            COglStateGuard guard(caps, false, 0);
            paint();
            return;
        }
    }
    drawCovered(caps, made);
}

void OglCachedPicture::drawCovered(const OglCaps& caps, const Made& made) const
{
    const OglHudEntryPoints& gl = g_oglHud;
    COglStateGuard guard(caps, false, 0, OglGuardScope::OneQuad);
    if (caps.core && !g_coreReady)
        return;
    gl.BindTexture(GL_TEXTURE_2D, made.texture);
    gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // its pixels are premultiplied
    // The texture's rows from the bottom up, as the window's; a point of the picture's box is at
    // the same place of the texture.
    const float w = static_cast<float>(made.width), h = static_cast<float>(made.height);
    // A box's corners in the picture's box, from 0 to 1, in the order of kQuadCorners.
    struct Corners {
        float uv[4][2];
    };
    const auto cornersOf = [&](const OglBox& b) {
        const float u0 = (b.left - made.x) / w, u1 = (b.right - made.x) / w;
        const float v0 = (b.bottom - made.y) / h, v1 = (b.top - made.y) / h;
        return Corners {{{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}}};
    };
    if (caps.core) {
        g_colour[0] = g_colour[1] = g_colour[2] = g_colour[3] = 1.0f;
        for (int i = 0; i < made.covered.count(); ++i) {
            const OglBox& b = made.covered[i];
            gl.Viewport(b.left, b.bottom, b.right - b.left, b.top - b.bottom);
            hudQuad(cornersOf(b).uv);
        }
        return;
    }
    // All boxes in one draw under one viewport over the picture's box, each texel as it is (no
    // colour to multiply by, so the renderer has the least to do per pixel).
    gl.Viewport(made.x, made.y, made.width, made.height);
    gl.TexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Begin(GL_QUADS);
    for (int i = 0; i < made.covered.count(); ++i) {
        const Corners corners = cornersOf(made.covered[i]);
        for (const auto& c : corners.uv) {
            gl.TexCoord2f(c[0], c[1]);
            gl.Vertex2f(c[0], c[1]);
        }
    }
    gl.End();
}

bool OglCachedPicture::paintTexture(const OglCaps& caps, Made& made, const std::function<void()>& paint)
{
    const OglHudEntryPoints& gl = g_oglHud;
    COglStateGuard guard(caps, false, 0);
    if (made.texture == 0) {
        gl.GenTextures(1, &made.texture);
        if (made.texture == 0)
            return false;
        textureSettings(made.texture, false);
        // Shown pixel for pixel: no filtering to pay for.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexImage2D(GL_TEXTURE_2D, 0, caps.es ? GL_RGBA : GL_RGBA8, made.width, made.height, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, nullptr);
        m_texture.setCurrent(made.texture); // the one it replaces is deleted
        if (m_texture.current() != made.texture)
            return false;
    }
    unsigned framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    if (framebuffer == 0)
        return false;
    const unsigned target = drawFramebufferTarget(caps);
    gl.BindFramebuffer(target, framebuffer);
    gl.FramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, made.texture, 0);
    const bool complete = gl.CheckFramebufferStatus(target) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // The guard keeps the clear colour with the game's other state.
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        g_canvas.mode = Canvas::Texture;
        g_canvas.originX = made.x;
        g_canvas.originY = made.y;
        paint();
        g_canvas = CanvasState {};
        ++m_paints;
    }
    // The window's framebuffer again, the game's own after it once the guard goes.
    gl.BindFramebuffer(target, 0);
    gl.DeleteFramebuffers(1, &framebuffer);
    return complete;
}

void OglCachedPicture::release()
{
    m_texture.release();
    for (Made& made : m_made)
        made = Made {};
}

HudScale::HudScale(float scale) : m_before(t_hudScale)
{
    t_hudScale = scale > 0 ? scale : 1.0f;
}

HudScale::~HudScale()
{
    t_hudScale = m_before;
}

bool GuiManagerOgl::OnClick(int x, int y)
{
    // The window's pixels in the HUD's, which are drawn scaled.
    x = static_cast<int>(std::floor(x / m_scale));
    y = static_cast<int>(std::floor(y / m_scale));
    const int gy = (m_clientHeight ? m_clientHeight() : 0) - y;
    return routeClick([x, gy](const GuiManagerEntry& e, const KRImage& image, int& lx, int& ly) {
        if (x < e.x || static_cast<int64_t>(x) > static_cast<int64_t>(e.x) + image.width || gy > e.y ||
            static_cast<int64_t>(gy) < static_cast<int64_t>(e.y) - image.height)
            return false;
        lx = x - e.x;
        ly = e.y - gy;
        return true;
    });
}
