#include "ludocap/backends/gl/OglHud.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <cstring>
#include <memory>

OglHudEntryPoints g_oglHud;

void* currentHudContext()
{
    return g_oglHud.GetCurrentContext ? g_oglHud.GetCurrentContext() : nullptr;
}

namespace {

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
    gl.TexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void blendSettings(float r, float g, float b, float a)
{
    const OglHudEntryPoints& gl = g_oglHud;
    gl.Color4f(r, g, b, a);
    gl.ShadeModel(GL_FLAT);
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
    resolveGlEntry(BindFramebuffer, resolve, "glBindFramebuffer", "glBindFramebufferEXT");
    resolveGlEntry(GetCurrentContext, resolve, "glXGetCurrentContext");
}

bool OglHudEntryPoints::complete() const
{
    return GenTextures && DeleteTextures && BindTexture && TexEnvf && TexParameteri && GetTexParameteriv &&
           TexImage2D && Color4f && ShadeModel && BlendFunc && Viewport && Begin && End && TexCoord2f && Vertex2f &&
           GenLists && NewList && EndList && CallList && DeleteLists && PushAttrib && PopAttrib && PushClientAttrib &&
           PopClientAttrib && PixelStorei && MatrixMode && PushMatrix && PopMatrix && LoadIdentity && Ortho && Enable &&
           Disable && PolygonMode && DrawBuffer && GetIntegerv && GetString && GetCurrentContext;
}

OglCaps OglCaps::probe()
{
    OglCaps caps;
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
    unsigned name = 0;
    g_oglHud.GenTextures(1, &name);
    if (name == 0)
        return KR_E_FAIL;
    textureSettings(name, false);
    // The pictures are 0xAARRGGBB words: bytes B, G, R, A in memory.
    g_oglHud.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<int>(image->textureWidth),
                        static_cast<int>(image->textureHeight), 0, GL_BGRA, GL_UNSIGNED_BYTE, image->pixels);
    m_image = image;
    m_texture = name;
    m_context = currentHudContext();
    return KR_OK;
}

void KRSpriteOgl::Release()
{
    // A texture of another context is not ours to delete here: it goes with its context.
    if (m_texture && g_oglHud.DeleteTextures && currentHudContext() == m_context)
        g_oglHud.DeleteTextures(1, &m_texture);
    m_texture = 0;
    m_context = nullptr;
}

long KRSpriteOgl::Draw(int x, int y)
{
    if (!m_texture || !m_image)
        return KR_E_FAIL;
    const OglHudEntryPoints& gl = g_oglHud;
    const int h = static_cast<int>(m_image->height);
    const float v = static_cast<float>(m_image->height) / static_cast<float>(m_image->textureHeight);
    gl.Viewport(x, y - h, static_cast<int>(m_image->textureWidth), h);
    blendSettings(1, 1, 1, 1);
    textureSettings(m_texture, false);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0);
    gl.Vertex2f(0, 1);
    gl.TexCoord2f(1, 0);
    gl.Vertex2f(1, 1);
    gl.TexCoord2f(1, v);
    gl.Vertex2f(1, 0);
    gl.TexCoord2f(0, v);
    gl.Vertex2f(0, 0);
    gl.End();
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
    m_context = currentHudContext();
    m_created = true;
    return KR_OK;
}

void KRTextOgl::ReleaseDeviceObjects(int& objectCount)
{
    const bool own = currentHudContext() == m_context;
    for (const auto& f : m_fonts) {
        if (f->texture && own && g_oglHud.DeleteTextures)
            g_oglHud.DeleteTextures(1, &f->texture);
        --objectCount;
    }
    dropFonts();
    m_created = false;
}

long KRTextOgl::AddFont(int& id, int size, const char* face, int& objectCount, bool bold)
{
    if (size <= 0 || !face || !g_oglHud.complete())
        return KR_E_FAIL;
    auto atlas = std::make_unique<KRFontAtlas>();
    if (!atlas->Build(static_cast<uint32_t>(size), face, bold))
        return KR_E_FAIL;
    unsigned name = 0;
    g_oglHud.GenTextures(1, &name);
    if (name == 0)
        return KR_E_FAIL;
    textureSettings(name, m_autoMip != 0);
    g_oglHud.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
    g_oglHud.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<int>(atlas->atlasWidth),
                        static_cast<int>(atlas->atlasHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas->pixels.data());
    atlas->texture = name;
    id = AdoptFont(std::move(atlas));
    ++objectCount;
    return KR_OK;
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
    const OglHudEntryPoints& gl = g_oglHud;
    blendSettings(((colour >> 16) & 255) / 255.0f, ((colour >> 8) & 255) / 255.0f, (colour & 255) / 255.0f,
                  (colour >> 24) / 255.0f);
    textureSettings(f->texture, true);
    return LayoutUp(x, y, size, text, fontId, width, height, lines, xEnd, yEnd, indent, [&](const KRGlyphQuad& q) {
        const KRGlyph& g = *q.glyph;
        gl.Viewport(q.x, q.y, q.width, q.height);
        gl.Begin(GL_QUADS);
        gl.TexCoord2f(static_cast<float>(g.uv[0][0]), static_cast<float>(g.uv[0][1]));
        gl.Vertex2f(0, 1);
        gl.TexCoord2f(static_cast<float>(g.uv[1][0]), static_cast<float>(g.uv[1][1]));
        gl.Vertex2f(1, 1);
        gl.TexCoord2f(static_cast<float>(g.uv[2][0]), static_cast<float>(g.uv[2][1]));
        gl.Vertex2f(1, 0);
        gl.TexCoord2f(static_cast<float>(g.uv[3][0]), static_cast<float>(g.uv[3][1]));
        gl.Vertex2f(0, 0);
        gl.End();
        ++m_quads;
    });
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

COglStateGuard::COglStateGuard(const OglCaps& caps, bool useDisplayList, unsigned stateList)
    : m_caps(caps), m_units(std::make_unique<COglTextureUnitState>(caps.multitexture, caps.textureUnits))
{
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
    if (m_caps.framebufferObjects) {
        gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_drawFramebuffer);
        if (m_drawFramebuffer != 0)
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    }
    for (unsigned mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        gl.MatrixMode(mode);
        gl.PushMatrix();
        gl.LoadIdentity();
        if (mode == GL_PROJECTION)
            gl.Ortho(0, 1, 0, 1, 0, 1);
    }
    gl.Color4f(1, 1, 1, 1);
    if (useDisplayList && stateList != 0)
        gl.CallList(stateList);
    else
        hudEnables(false);
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl.DrawBuffer(GL_BACK);
    // Only unit 0 textures the HUD.
    if (m_caps.multitexture && m_caps.textureUnits > 1) {
        for (int i = 1; i < m_caps.textureUnits; ++i) {
            gl.ActiveTexture(GL_TEXTURE0_ARB + static_cast<unsigned>(i));
            for (unsigned cap : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP})
                gl.Disable(cap);
        }
        gl.ActiveTexture(GL_TEXTURE0_ARB);
    }
    for (int i = 0; i < 4; ++i)
        if (hasProgrammable(m_caps, i)) {
            gl.GetIntegerv(kProgrammable[i], &m_saved[i]);
            gl.Disable(kProgrammable[i]);
        }
    if (m_caps.shaderObjects) {
        if (gl.GetHandleARB)
            m_program = static_cast<int>(gl.GetHandleARB(GL_PROGRAM_OBJECT_ARB));
        else
            gl.GetIntegerv(GL_CURRENT_PROGRAM, &m_program);
        gl.UseProgramObjectARB(0);
    }
}

COglStateGuard::~COglStateGuard()
{
    const OglHudEntryPoints& gl = g_oglHud;
    for (int i = 0; i < 4; ++i)
        if (hasProgrammable(m_caps, i) && m_saved[i] != 0)
            gl.Enable(kProgrammable[i]);
    if (m_caps.shaderObjects && m_program != 0)
        gl.UseProgramObjectARB(static_cast<unsigned>(m_program));
    // The matrices were pushed with unit 0 active; the HUD leaves it so.
    for (unsigned mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        gl.MatrixMode(mode);
        gl.PopMatrix();
    }
    if (m_caps.framebufferObjects && m_drawFramebuffer != 0)
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<unsigned>(m_drawFramebuffer));
    if (m_caps.pixelBuffers)
        gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<unsigned>(m_unpackBuffer));
    gl.PopClientAttrib();
    gl.PopAttrib();
    // Last: the attribute stack was pushed with unit 0 active, the game's own unit comes back
    // with the per-unit bindings.
    m_units.reset();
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

bool GuiManagerOgl::OnClick(int x, int y)
{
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
