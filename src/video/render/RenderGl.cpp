#include "video/render/RenderGl.h"

#include "core/DebugLog.h"
#include "core/Log.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Extension entry points, process-wide, filled by LoadExtensions on the drawing thread.
struct GlExtensions {
    PFNGLGENBUFFERSARBPROC genBuffers = nullptr;
    PFNGLBINDBUFFERARBPROC bindBuffer = nullptr;
    PFNGLBUFFERDATAARBPROC bufferData = nullptr;
    PFNGLBUFFERSUBDATAARBPROC bufferSubData = nullptr;
    PFNGLDELETEBUFFERSARBPROC deleteBuffers = nullptr;
    PFNGLGETBUFFERPARAMETERIVARBPROC getBufferParameteriv = nullptr;
    PFNGLMAPBUFFERARBPROC mapBuffer = nullptr;
    PFNGLUNMAPBUFFERARBPROC unmapBuffer = nullptr;
    PFNGLGENERATEMIPMAPEXTPROC generateMipmap = nullptr;
};
GlExtensions g_ext;

template <class F>
bool resolve(F& slot, const char* name)
{
    slot = reinterpret_cast<F>(eglGetProcAddress(name));
    return slot != nullptr;
}

bool hasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name))
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
            return true;
    return false;
}

const char* glString(GLenum name)
{
    return reinterpret_cast<const char*>(glGetString(name));
}

const char* eglErrorText(EGLint code)
{
    switch (code) {
    case EGL_SUCCESS: return "success";
    case EGL_NOT_INITIALIZED: return "not initialized";
    case EGL_BAD_ACCESS: return "bad access";
    case EGL_BAD_ALLOC: return "bad alloc";
    case EGL_BAD_ATTRIBUTE: return "bad attribute";
    case EGL_BAD_CONFIG: return "bad config";
    case EGL_BAD_CONTEXT: return "bad context";
    case EGL_BAD_CURRENT_SURFACE: return "bad current surface";
    case EGL_BAD_DISPLAY: return "bad display";
    case EGL_BAD_MATCH: return "bad match";
    case EGL_BAD_NATIVE_PIXMAP: return "bad native pixmap";
    case EGL_BAD_NATIVE_WINDOW: return "bad native window";
    case EGL_BAD_PARAMETER: return "bad parameter";
    case EGL_BAD_SURFACE: return "bad surface";
    case EGL_CONTEXT_LOST: return "context lost";
    default: return nullptr;
    }
}

} // namespace

// ---- RenderGl ------------------------------------------------------------------------------

RenderGl::RenderGl()
{
    m_kind = KindOpenGl;
}

RenderGl::~RenderGl() = default;

void RenderGl::checkGl(const char* label) const
{
    if (!m_checkErrors)
        return;
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        logf2("%s %d", label, static_cast<int>(error));
}

bool RenderGl::Initialize(int width, int height)
{
    RenderBase::Initialize(width, height);
    glViewport(0, 0, width, height);
    checkGl("RenderGl:: glViewport");
    glMatrixMode(GL_PROJECTION);
    checkGl("RenderGl:: glMatrixMode(GL_PROJECTION)");
    glLoadIdentity();
    checkGl("RenderGl:: glLoadIdentity()");
    glFrustum(-1, 1, -1, 1, 1, 1000);
    checkGl("RenderGl:: glFrustum");
    glMatrixMode(GL_MODELVIEW);
    checkGl("RenderGl:: glMatrixMode");
    glLoadIdentity();
    checkGl("RenderGl:: glLoadIdentity");
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    checkGl("RenderGl:: glDisable");
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    checkGl("RenderGl:: glGetIntegerv(GL_MAX_TEXTURE_SIZE)");
    m_maxTextureWidth = m_maxTextureHeight = maxTexture;
    return true;
}

bool RenderGl::LoadExtensions()
{
    if (!m_quiet) {
        log(m_pboSupported ? "RenderGl: PBO supported" : "RenderGl: PBO NOT supported");
        log(m_fboSupported ? "RenderGl: FBO supported" : "RenderGl: FBO NOT supported");
    }
    if (!m_usePbo) {
        if (!m_quiet)
            log("RenderGl: Disable PBO because of not using");
        m_pboSupported = false;
    }
    m_pbo[0] = m_pbo[1] = 0;
    createReadbackBuffers();
    return true;
}

void RenderGl::createReadbackBuffers()
{
    if (!m_pboSupported || m_pbo[0] != 0 || m_pbo[1] != 0)
        return;
    log("RenderGl:: Init PBO");
    m_pboSize = m_width * m_height * 4;
    m_readIndex = 0;
    m_copyIndex = 1;
    g_ext.genBuffers(2, m_pbo);
    for (int i = 0; i < 2; ++i) {
        g_ext.bindBuffer(GL_PIXEL_PACK_BUFFER_ARB, m_pbo[i]);
        g_ext.bufferData(GL_PIXEL_PACK_BUFFER_ARB, m_pboSize, nullptr, GL_STREAM_READ_ARB);
        m_pboHasPicture[i] = false;
    }
    g_ext.bindBuffer(GL_PIXEL_PACK_BUFFER_ARB, 0);
    checkGl("RenderGl:: glBindBufferARB");
    m_readbackLag = true;
}

void RenderGl::Release()
{
    if (m_pboSupported && (m_pbo[0] != 0 || m_pbo[1] != 0)) {
        g_ext.bindBuffer(GL_PIXEL_PACK_BUFFER_ARB, 0);
        checkGl("RenderGl:: glBindBufferARB");
        g_ext.deleteBuffers(2, m_pbo);
        checkGl("RenderGl:: glDeleteBuffersARB");
    }
    m_pbo[0] = m_pbo[1] = 0;
    m_pboHasPicture[0] = m_pboHasPicture[1] = false;
}

TextureBase* RenderGl::CreateTexture()
{
    auto* texture = new TextureGl();
    setUpTexture(texture);
    return texture;
}

bool RenderGl::BeginScene(uint8_t*)
{
    glDrawBuffer(GL_BACK);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPushMatrix();
    glColor4f(1, 1, 1, 1);
    // The scene's picture plane onto the near plane.
    glTranslatef(0, 0, -1);
    return true;
}

bool RenderGl::EndScene()
{
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    return true;
}

void RenderGl::SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    RenderBase::SetColor(r, g, b, a);
    glColor4ub(r, g, b, a);
    if (a < 255) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
}

void RenderGl::DrawColored(const float* q)
{
    if (!q)
        return;
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        const float* p = q + i * 7;
        glColor4f(p[3], p[4], p[5], p[6]);
        glVertex3f(p[0], p[1], p[2]);
    }
    glEnd();
    // Textured quads take the colour that SetColor chose.
    glColor4ub(m_color[0], m_color[1], m_color[2], m_color[3]);
}

void RenderGl::DrawTexture(const float* q, TextureBase* texture)
{
    if (!q)
        return;
    auto* gl = dynamic_cast<TextureGl*>(texture);
    const bool textured = gl && gl->name() != 0;
    if (textured) {
        glBindTexture(GL_TEXTURE_2D, gl->name());
        glEnable(GL_TEXTURE_2D);
    }
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        const float* p = q + i * 5;
        glTexCoord2f(p[3], p[4]);
        glVertex3f(p[0], p[1], p[2]);
    }
    glEnd();
    if (textured)
        glDisable(GL_TEXTURE_2D);
}

bool RenderGl::GetBuffer(uint8_t* destination, bool* bottomUp)
{
    if (bottomUp)
        *bottomUp = true;
    glReadBuffer(GL_BACK);
    checkGl("RenderGl:: glReadBuffer(GL_BACK)");
    if (!m_pboSupported) {
        m_readbackLag = false;
        if (destination)
            glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, destination);
        checkGl("RenderGl:: GetBuffer");
        return true;
    }
    createReadbackBuffers();
    std::swap(m_readIndex, m_copyIndex);
    g_ext.bindBuffer(GL_PIXEL_PACK_BUFFER_ARB, m_pbo[m_readIndex]);
    glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    m_pboHasPicture[m_readIndex] = true;
    const bool hadPicture = m_pboHasPicture[m_copyIndex];
    g_ext.bindBuffer(GL_PIXEL_PACK_BUFFER_ARB, m_pbo[m_copyIndex]);
    if (void* mapped = g_ext.mapBuffer(GL_PIXEL_PACK_BUFFER_ARB, GL_READ_ONLY_ARB)) {
        if (destination && hadPicture)
            std::memcpy(destination, mapped, static_cast<std::size_t>(m_pboSize));
        g_ext.unmapBuffer(GL_PIXEL_PACK_BUFFER_ARB);
    }
    g_ext.bindBuffer(GL_PIXEL_PACK_BUFFER_ARB, 0);
    checkGl("RenderGl:: GetBuffer");
    return hadPicture;
}

// ---- RenderGlWin ---------------------------------------------------------------------------

RenderGlWin::RenderGlWin() : RenderGlWin(Seams{}) {}

RenderGlWin::RenderGlWin(Seams seams) : m_seams(std::move(seams))
{
    m_kind = KindOpenGlWindow;
}

RenderGlWin::~RenderGlWin()
{
    RenderGlWin::Shutdown();
}

void RenderGlWin::logEglError(const char* label) const
{
    const EGLint code = eglGetError();
    char unknown[32];
    const char* text = eglErrorText(code);
    if (!text) {
        std::snprintf(unknown, sizeof unknown, "Unknown error: %8x", static_cast<unsigned>(code));
        text = unknown;
    }
    logf3("%s %s (%d)", label, text, static_cast<int>(code));
}

bool RenderGlWin::Initialize(int width, int height)
{
    if (m_checkErrors)
        logf2("OpenGL: Create %ix%i", width, height);
    Shutdown();

    // An off-screen display that needs no X server where Mesa offers one, else the default.
    EGLDisplay display = EGL_NO_DISPLAY;
    if (!failing("display")) {
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
            display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY)
            display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    }
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        logEglError("GlRenderWin::eglInitialize");
        return false;
    }
    m_display = display;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        logEglError("GlRenderWin::eglBindAPI");
        return false;
    }
    // 32-bit RGBA, no depth buffer.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                       EGL_DEPTH_SIZE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1) {
        logEglError("GlRenderWin::eglChooseConfig");
        return false;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = failing("surface") ? EGL_NO_SURFACE : eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) {
        logEglError("GlRenderWin::eglCreatePbufferSurface");
        return false;
    }
    m_surface = surface;
    EGLContext context = failing("context") ? EGL_NO_CONTEXT : eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        logEglError("GlRenderWin::wglCreateContext");
        return false;
    }
    m_context = context;
    if (failing("current") || !eglMakeCurrent(display, surface, surface, context)) {
        logEglError("GlRenderWin::wglMakeCurrent");
        return false;
    }

    GLint units = 0, maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    checkGl("GlRenderWin:: glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB)");
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    checkGl("GlRenderWin:: glGetIntegerv(GL_MAX_TEXTURE_SIZE)");
    const char* renderer = glString(GL_RENDERER);
    checkGl("GlRenderWin:: glGetString(GL_RENDERER)");
    const char* vendor = glString(GL_VENDOR);
    checkGl("GlRenderWin:: glGetString(GL_VENDOR)");
    const char* version = m_seams.version ? m_seams.version->c_str() : glString(GL_VERSION);
    checkGl("GlRenderWin:: glGetString(GL_VERSION)");
    const char* extensions = glString(GL_EXTENSIONS);
    checkGl("GlRenderWin:: glGetString(GL_EXTENSIONS)");
    if (!m_quiet) {
        log("OpenGl Info:");
        if (renderer)
            logf1("Renderer <%s>", renderer);
        if (vendor)
            logf1("Vendor <%s>", vendor);
        if (version)
            logf1("Version <%s>", version);
        logf1("Max Texture Size <%d>", static_cast<int>(maxTexture));
        logf1("Max Texture Units <%d>", static_cast<int>(units));
        if (extensions && m_checkErrors)
            logf1("Extension <%s>", extensions);
    }

    static const char* const kNeeded[] = {"glViewport", "glMatrixMode", "glLoadIdentity", "glFrustum", "glDisable",
                                          "glEnable", "glDrawBuffer", "glBindTexture", "glBegin", "glEnd",
                                          "glGenTextures", "glTexEnvf", "glTexParameteri", "glTexImage2D"};
    for (const char* name : kNeeded) {
        if (!eglGetProcAddress(name)) {
            log("GlRender: Sorry OpenGl don't supported, not all methods implemented");
            return false;
        }
    }
    if (!version) {
        log("GlRender: Can't detect OpenGl version. OpenGl disabled");
        return false;
    }
    m_version = version;
    if (m_version == "1.1.0") {
        if (!m_quiet)
            log("MipMap Disabled (To old OpenGl version)");
        m_mipmapMode = 0;
        m_fboSupported = false;
        m_pboSupported = false;
    }
    RenderGl::Initialize(width, height);
    if (!LoadExtensions())
        return false;
    return true;
}

bool RenderGlWin::LoadExtensions()
{
    const char* extensions = glString(GL_EXTENSIONS);
    if (!extensions)
        return false;
    m_pboSupported = hasExtension(extensions, "GL_ARB_pixel_buffer_object") && resolve(g_ext.genBuffers, "glGenBuffersARB")
                     && resolve(g_ext.bindBuffer, "glBindBufferARB") && resolve(g_ext.bufferData, "glBufferDataARB")
                     && resolve(g_ext.bufferSubData, "glBufferSubDataARB")
                     && resolve(g_ext.deleteBuffers, "glDeleteBuffersARB")
                     && resolve(g_ext.getBufferParameteriv, "glGetBufferParameterivARB")
                     && resolve(g_ext.mapBuffer, "glMapBufferARB") && resolve(g_ext.unmapBuffer, "glUnmapBufferARB");
    m_fboSupported = false;
    if (hasExtension(extensions, "GL_EXT_framebuffer_object")) {
        m_fboSupported = resolve(g_ext.generateMipmap, "glGenerateMipmapEXT");
        if (!m_fboSupported && m_checkErrors)
            logEglError("GlRenderWin::wglGetProcAddress(glGenerateMipmapEXT)");
    }
    if (!m_fboSupported && m_mipmapMode == 2)
        m_mipmapMode = 0;
    return RenderGl::LoadExtensions();
}

bool RenderGlWin::BeginScene(uint8_t* destination)
{
    RenderGl::BeginScene(destination);
    if (m_display && m_context)
        eglMakeCurrent(static_cast<EGLDisplay>(m_display), static_cast<EGLSurface>(m_surface),
                       static_cast<EGLSurface>(m_surface), static_cast<EGLContext>(m_context));
    return true;
}

bool RenderGlWin::EndScene()
{
    if (m_showWindow && m_display && m_surface)
        eglSwapBuffers(static_cast<EGLDisplay>(m_display), static_cast<EGLSurface>(m_surface));
    return RenderGl::EndScene();
}

void RenderGlWin::Shutdown()
{
    auto display = static_cast<EGLDisplay>(m_display);
    auto surface = static_cast<EGLSurface>(m_surface);
    if (m_context) {
        // The background texture and the read-back buffers go with this context current.
        eglMakeCurrent(display, surface, surface, static_cast<EGLContext>(m_context));
        delete m_backgroundTexture;
        m_backgroundTexture = nullptr;
        Release();
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, static_cast<EGLContext>(m_context));
    }
    if (m_surface)
        eglDestroySurface(display, surface);
    // The display stays initialised: EGL keeps one per process, shared by every renderer.
    m_context = nullptr;
    m_surface = nullptr;
    m_display = nullptr;
    m_pbo[0] = m_pbo[1] = 0;
    m_pboHasPicture[0] = m_pboHasPicture[1] = false;
}

// ---- TextureGl -----------------------------------------------------------------------------

TextureGl::~TextureGl()
{
    TextureGl::Release();
}

bool TextureGl::Create(int width, int height, int bitsPerPixel)
{
    TextureBase::Create(width, height, bitsPerPixel);
    if (m_usePbo && g_ext.bindBuffer)
        g_ext.bindBuffer(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
    glGenTextures(1, &m_name);
    glBindTexture(GL_TEXTURE_2D, m_name);
    if (m_mipmapMode == 0) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_FALSE);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (m_mipmapMode == 1)
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        else if (g_ext.generateMipmap)
            g_ext.generateMipmap(GL_TEXTURE_2D);
    }
    // Clamped to the edge texels: plain clamping would blend the border colour into the
    // picture's outer pixels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, m_textureWidth, m_textureHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    if (m_check) {
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR)
            logf2("%s %d", "GlTexture:: glTexImage2D", static_cast<int>(error));
    }
    if (m_usePbo && g_ext.genBuffers) {
        m_unpackPboSize = width * height * 4;
        g_ext.genBuffers(1, &m_unpackPbo);
        g_ext.bindBuffer(GL_PIXEL_UNPACK_BUFFER_ARB, m_unpackPbo);
        g_ext.bufferData(GL_PIXEL_UNPACK_BUFFER_ARB, m_unpackPboSize, nullptr, GL_STREAM_DRAW_ARB);
        g_ext.bindBuffer(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void TextureGl::NewImage(const uint8_t* pixels)
{
    if (!pixels || m_name == 0)
        return;
    if (uint8_t* mapped = MapImage()) {
        std::memcpy(mapped, pixels, static_cast<std::size_t>(m_unpackPboSize));
        CommitImage();
        return;
    }
    upload(pixels);
}

uint8_t* TextureGl::MapImage()
{
    if (m_unpackPbo == 0 || m_bits != 32 || m_name == 0 || m_mapped)
        return nullptr;
    g_ext.bindBuffer(GL_PIXEL_UNPACK_BUFFER_ARB, m_unpackPbo);
    g_ext.bufferData(GL_PIXEL_UNPACK_BUFFER_ARB, m_unpackPboSize, nullptr, GL_STREAM_DRAW_ARB);
    void* mapped = g_ext.mapBuffer(GL_PIXEL_UNPACK_BUFFER_ARB, GL_WRITE_ONLY_ARB);
    // A buffer stays mapped unbound: uploads of other textures meanwhile read their own pixels.
    g_ext.bindBuffer(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
    m_mapped = mapped != nullptr;
    return static_cast<uint8_t*>(mapped);
}

void TextureGl::CommitImage()
{
    if (!m_mapped)
        return;
    m_mapped = false;
    g_ext.bindBuffer(GL_PIXEL_UNPACK_BUFFER_ARB, m_unpackPbo);
    g_ext.unmapBuffer(GL_PIXEL_UNPACK_BUFFER_ARB);
    upload(nullptr);
    g_ext.bindBuffer(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
}

void TextureGl::upload(const uint8_t* source)
{
    glBindTexture(GL_TEXTURE_2D, m_name);
    if (m_mipmapMode == 2 && g_ext.generateMipmap)
        g_ext.generateMipmap(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum format = m_bits == 24 ? GL_BGR : GL_BGRA;
    if (source)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, format, GL_UNSIGNED_BYTE, source);
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    // The picture's last column and row once more beside it, so that linear filtering at the
    // right and bottom edges does not reach into the unused part of the texture.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, m_width);
    if (m_width < m_textureWidth) {
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, m_width - 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, m_width, 0, 1, m_height, format, GL_UNSIGNED_BYTE, source);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    }
    if (m_height < m_textureHeight) {
        glPixelStorei(GL_UNPACK_SKIP_ROWS, m_height - 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, m_height, m_width, 1, format, GL_UNSIGNED_BYTE, source);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void TextureGl::Release()
{
    // Only with the context that made them current; without one the names went with it.
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        if (m_mapped) {
            g_ext.bindBuffer(GL_PIXEL_UNPACK_BUFFER_ARB, m_unpackPbo);
            g_ext.unmapBuffer(GL_PIXEL_UNPACK_BUFFER_ARB);
            g_ext.bindBuffer(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
        }
        if (m_unpackPbo != 0 && g_ext.deleteBuffers)
            g_ext.deleteBuffers(1, &m_unpackPbo);
        if (m_name != 0)
            glDeleteTextures(1, &m_name);
    }
    m_mapped = false;
    m_unpackPbo = 0;
    m_name = 0;
}
