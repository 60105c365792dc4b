// The HUD drawn by the OpenGL back end on a real GLX context (Mesa on an Xvfb server the test
// starts): the game's GL state is the same after the HUD as before it, the HUD lands in the
// back buffer where its placement says, and its objects live and die with their context.
#include "tests/ludocap/core/RuntimeFolder.h"
#include "tests/core/support/XvfbServer.h"
#include "GlxWindow.h"
#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/backends/gl/KestruneOGL.h"
#include "ludocap/backends/gl/OglShareGroups.h"
#include "ludocap/core/SharedSection.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

void* fullResolver(const char* name)
{
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// A driver without multitexturing.
void* noMultitextureResolver(const char* name)
{
    if (std::strstr(name, "ActiveTexture"))
        return nullptr;
    return fullResolver(name);
}

// A driver without framebuffer objects.
void* noFramebufferResolver(const char* name)
{
    if (std::strstr(name, "Framebuffer"))
        return nullptr;
    return fullResolver(name);
}

template <typename F>
F proc(const char* name)
{
    return reinterpret_cast<F>(fullResolver(name));
}

// Everything of the GL state the HUD touches or could touch, read with glGet.
std::map<std::string, std::vector<double>> snapshot()
{
    std::map<std::string, std::vector<double>> s;
    auto ints = [&](const char* name, GLenum e, int n) {
        std::vector<GLint> v(static_cast<std::size_t>(n));
        glGetIntegerv(e, v.data());
        s[name].assign(v.begin(), v.end());
    };
    auto floats = [&](const char* name, GLenum e, int n) {
        std::vector<GLfloat> v(static_cast<std::size_t>(n));
        glGetFloatv(e, v.data());
        s[name].assign(v.begin(), v.end());
    };
    ints("viewport", GL_VIEWPORT, 4);
    ints("matrix mode", GL_MATRIX_MODE, 1);
    floats("modelview", GL_MODELVIEW_MATRIX, 16);
    floats("projection", GL_PROJECTION_MATRIX, 16);
    floats("colour", GL_CURRENT_COLOR, 4);
    ints("blend src", GL_BLEND_SRC, 1);
    ints("blend dst", GL_BLEND_DST, 1);
    ints("shade model", GL_SHADE_MODEL, 1);
    ints("polygon mode", GL_POLYGON_MODE, 2);
    ints("draw buffer", GL_DRAW_BUFFER, 1);
    ints("program", GL_CURRENT_PROGRAM, 1);
    ints("unpack alignment", GL_UNPACK_ALIGNMENT, 1);
    ints("unpack row length", GL_UNPACK_ROW_LENGTH, 1);
    ints("unpack buffer", GL_PIXEL_UNPACK_BUFFER_BINDING, 1);
    ints("active texture", GL_ACTIVE_TEXTURE, 1);
    ints("scissor box", GL_SCISSOR_BOX, 4);
    floats("texture coords", GL_CURRENT_TEXTURE_COORDS, 4);
    floats("clear colour", GL_COLOR_CLEAR_VALUE, 4);
    ints("blend equation", GL_BLEND_EQUATION_RGB, 1);
    ints("blend src alpha", GL_BLEND_SRC_ALPHA, 1);
    ints("blend dst alpha", GL_BLEND_DST_ALPHA, 1);
    ints("draw framebuffer", GL_DRAW_FRAMEBUFFER_BINDING, 1);
    ints("read framebuffer", GL_READ_FRAMEBUFFER_BINDING, 1);
    ints("unpack skip rows", GL_UNPACK_SKIP_ROWS, 1);
    ints("array buffer", GL_ARRAY_BUFFER_BINDING, 1);
    for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_LIGHTING, GL_CULL_FACE, GL_SCISSOR_TEST, GL_ALPHA_TEST, GL_FOG,
                       GL_STENCIL_TEST, GL_MULTISAMPLE, GL_FRAGMENT_PROGRAM_ARB, GL_VERTEX_PROGRAM_ARB,
                       GL_TEXTURE_GEN_S, GL_COLOR_LOGIC_OP})
        s["enabled " + std::to_string(cap)] = {static_cast<double>(glIsEnabled(cap))};
    auto activeTexture = proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < 4; ++unit) {
        activeTexture(GL_TEXTURE0 + unit);
        const std::string u = "unit " + std::to_string(unit) + " ";
        ints((u + "binding").c_str(), GL_TEXTURE_BINDING_2D, 1);
        for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP})
            s[u + "enabled " + std::to_string(target)] = {static_cast<double>(glIsEnabled(target))};
        GLint value = 0;
        for (GLenum p : {GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
            glGetTexParameteriv(GL_TEXTURE_2D, p, &value);
            s[u + "param " + std::to_string(p)] = {static_cast<double>(value)};
        }
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
        s[u + "env"] = {static_cast<double>(value)};
        floats((u + "texture matrix").c_str(), GL_TEXTURE_MATRIX, 16);
    }
    activeTexture(static_cast<GLenum>(active));
    return s;
}

class OglHudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.ready());
        ASSERT_TRUE(m_gl.open(m_server.name(), 1000, 600));
        std::memset(&m_section, 0, sizeof m_section);
        useSharedSection(&m_section);
        g_ogl = OglEntryPoints {};
        g_oglHud = OglHudEntryPoints {};
        g_ogl.load(&fullResolver);
        sg_Dll->SetHUDVisible(true);
        sg_Dll->SetIndicatorPosition(IconTopLeft);
        sg_Dll->SetKRTextColor(static_cast<KR_GameTextColor>(0));
        m_shots = std::string(STREVIX_BINARY_DIR) + "/tests/ludocap/gl/shots/";
        std::filesystem::create_directories(m_shots);
    }
    void TearDown() override
    {
        m_backEnd.ReleaseAllObjects();
        // As the agent's glXDestroyContext tells it in a game: the HUD's contexts end with the test.
        m_backEnd.onDestroyContext(m_gl.context);
        useSharedSection(nullptr);
        g_ogl = OglEntryPoints {};
        g_oglHud = OglHudEntryPoints {};
        m_gl.close();
    }
    void clear()
    {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.1f, 0.4f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The state a game might leave behind at its swap.
    // framebuffer: the game draws into a framebuffer object of its own (a driver that has them).
    void gameState(bool framebuffer = true)
    {
        auto activeTexture = proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
        GLuint textures[2];
        glGenTextures(2, textures);
        for (int unit = 0; unit < 2; ++unit) {
            activeTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, textures[unit]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            glEnable(GL_TEXTURE_2D);
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
            glScalef(2, 3, 1);
        }
        activeTexture(GL_TEXTURE1);
        glViewport(10, 20, 300, 200);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1, 1, -1, 1, 5, 60);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0, 0, -40);
        glRotatef(30, 1, 0, 0);
        glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
        glBlendFunc(GL_ONE, GL_ONE);
        glShadeModel(GL_SMOOTH);
        glPolygonMode(GL_FRONT, GL_LINE);
        for (GLenum cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_CULL_FACE, GL_SCISSOR_TEST, GL_FOG, GL_FRAGMENT_PROGRAM_ARB})
            glEnable(cap);
        glScissor(1, 2, 3, 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
        glTexCoord4f(0.25f, 0.5f, 0.75f, 2.0f);
        glClearColor(0.6f, 0.7f, 0.8f, 0.9f);
        proc<PFNGLBLENDEQUATIONPROC>("glBlendEquation")(GL_FUNC_REVERSE_SUBTRACT);
        proc<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparate")(GL_ONE, GL_ONE, GL_ZERO, GL_SRC_COLOR);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_COLOR_LOGIC_OP);
        glLogicOp(GL_COPY);
        // Unit 1 samples a cube map as well; unit 0 a 3D texture over its 2D one.
        activeTexture(GL_TEXTURE1);
        glEnable(GL_TEXTURE_CUBE_MAP);
        activeTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_3D);
        activeTexture(GL_TEXTURE1);
        // A framebuffer object of the game's bound for reading and drawing.
        auto genFramebuffers = proc<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
        auto bindFramebuffer = proc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
        auto framebufferTexture = proc<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D");
        GLuint target = 0, fbo = 0;
        proc<PFNGLBINDBUFFERPROC>("glBindBuffer")(GL_PIXEL_UNPACK_BUFFER, 0); // a previous round's
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        if (framebuffer) {
            genFramebuffers(1, &fbo);
            bindFramebuffer(GL_FRAMEBUFFER, fbo);
            framebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        }
        GLuint array = 0;
        auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
        auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
        auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
        genBuffers(1, &array);
        bindBuffer(GL_ARRAY_BUFFER, array);
        GLuint unpack = 0;
        genBuffers(1, &unpack);
        bindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
        bufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STREAM_DRAW);
        m_program = program();
        proc<PFNGLUSEPROGRAMPROC>("glUseProgram")(m_program);
        glMatrixMode(GL_TEXTURE); // a matrix mode of its own
    }
    static GLuint program()
    {
        const char* vs = "void main() { gl_Position = ftransform(); }";
        const char* fs = "void main() { gl_FragColor = vec4(1.0); }";
        auto create = proc<PFNGLCREATESHADERPROC>("glCreateShader");
        auto source = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
        auto compile = proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
        auto attach = proc<PFNGLATTACHSHADERPROC>("glAttachShader");
        auto link = proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
        const GLuint p = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram")();
        for (auto [type, text] : {std::pair {GL_VERTEX_SHADER, vs}, std::pair {GL_FRAGMENT_SHADER, fs}}) {
            const GLuint s = create(type);
            source(s, 1, &text, nullptr);
            compile(s);
            attach(p, s);
        }
        link(p);
        return p;
    }
    // The back buffer (m_width x m_height) as a PNG in the build folder; its path.
    std::string saveBackBuffer(const std::string& name)
    {
        const int w = m_width, h = m_height;
        std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        const std::string ppm = m_shots + name + ".ppm";
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        for (int row = h - 1; row >= 0; --row)
            out.write(reinterpret_cast<const char*>(rgb.data()) + static_cast<std::size_t>(row) * w * 3, w * 3);
        out.close();
        const std::string png = m_shots + name + ".png";
        std::system(("convert " + ppm + " " + png + " 2>/dev/null").c_str());
        m_pixels = std::move(rgb);
        return png;
    }
    // Pixels of the back buffer (read by saveBackBuffer) near a colour, inside a box (y up).
    int countNear(unsigned r, unsigned g, unsigned b, int x0, int y0, int x1, int y1, int tolerance = 24) const
    {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, m_height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, m_width); ++x) {
                const unsigned char* p = &m_pixels[static_cast<std::size_t>(y * m_width + x) * 3];
                n += std::abs(p[0] - static_cast<int>(r)) < tolerance && std::abs(p[1] - static_cast<int>(g)) < tolerance &&
                     std::abs(p[2] - static_cast<int>(b)) < tolerance;
            }
        return n;
    }

    XvfbServer m_server {"1280x1024x24"};
    RuntimeFolder m_folder;
    SharedSection m_section;
    GlxWindow m_gl;
    CKestruneOGL m_backEnd;
    GLuint m_program = 0;
    std::string m_shots;
    std::vector<unsigned char> m_pixels;
    int m_width = 1000, m_height = 600; // the window's
};

// The HUD, and the indicator alone (drawn into its texture on the first frame, then as one quad
// of it), on drivers with and without multitexturing and framebuffer objects.
TEST_F(OglHudTest, TheGamesStateIsTheSameAfterTheHud)
{
    for (bool hud : {true, false})
        for (auto resolver : {&fullResolver, &noMultitextureResolver, &noFramebufferResolver}) {
            SCOPED_TRACE(std::string(hud ? "the HUD" : "the indicator") +
                         (resolver == &fullResolver ? "" : resolver == &noMultitextureResolver ? ", no multitexturing"
                                                                                            : ", no framebuffer objects"));
            sg_Dll->SetHUDVisible(hud);
            g_oglHud = OglHudEntryPoints {};
            g_ogl = OglEntryPoints {};
            g_ogl.load(resolver);
            clear();
            gameState(resolver != &noFramebufferResolver);
            const auto before = snapshot();
            ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            const int paints = m_backEnd.indicator().paints();
            for (int frame = 0; frame < 3; ++frame) { // by hand, then from the display list or the texture
                m_backEnd.RenderOverlay();
                EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "frame " << frame;
                const auto after = snapshot();
                for (const auto& [name, values] : before)
                    EXPECT_EQ(after.at(name), values) << name << ", frame " << frame;
            }
            if (hud) {
                EXPECT_TRUE(m_backEnd.stateListBuilt());
                EXPECT_GT(m_backEnd.textRenderer().takeQuadCount(), 100) << "the HUD's text was drawn";
            } else {
                // Once into its texture; without framebuffer objects, into the window each frame.
                EXPECT_EQ(m_backEnd.indicator().paints() - paints, resolver == &noFramebufferResolver ? 0 : 1);
            }
            m_backEnd.ReleaseAllObjects();
            proc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer")(GL_FRAMEBUFFER, 0);
        }
}

TEST_F(OglHudTest, TheMainHudIsDrawnAtItsPlaceWithText)
{
    clear();
    m_backEnd.RenderOverlay();
    const std::string png = saveBackBuffer("hud-main");
    const HudPlacement& p = m_backEnd.placement();
    const int x = static_cast<int>(p.hudPanel.x), top = static_cast<int>(p.hudPanel.y);
    ASSERT_GT(top, 224) << "the panel's top-left corner, y up";
    // The header bar of the panel's picture, and the white text over the panel.
    EXPECT_GT(countNear(0x1F, 0x5F, 0x9F, x, top - 30, x + 279, top), 279 * 20) << png;
    EXPECT_GT(countNear(255, 255, 255, x, top - 224, x + 279, top), 200) << png << ": white text on the panel";
    EXPECT_GT(countNear(230, 30, 30, x, top - 224, x + 279, top, 90), 30) << png << ": the red START line";
    EXPECT_EQ(countNear(0x1F, 0x5F, 0x9F, x + 300, 0, 1000, 600), 0) << png << ": nothing elsewhere";
    // The fonts of this renderer: six, ids 1 to 6, one texture each.
    EXPECT_EQ(m_backEnd.fonts().verdana, 1);
    EXPECT_EQ(m_backEnd.fonts().myriad, 6);
    EXPECT_EQ(m_backEnd.hudObjectCount(), 6);
}

TEST_F(OglHudTest, ReleasedObjectsAreMadeAgainInTheNextContext)
{
    m_backEnd.RenderOverlay();
    ASSERT_TRUE(m_backEnd.textRenderer().IsCreated());
    m_backEnd.onDestroyContext(m_gl.context);
    EXPECT_FALSE(m_backEnd.textRenderer().IsCreated());
    EXPECT_FALSE(m_backEnd.panels().mainPanel().IsCreated());
    EXPECT_FALSE(m_backEnd.stateListBuilt());
    EXPECT_EQ(m_backEnd.hudObjectCount(), 0);
    GLXContext second = glXCreateContext(m_gl.display, m_gl.visual, nullptr, True);
    ASSERT_TRUE(glXMakeCurrent(m_gl.display, m_gl.window, second));
    glXDestroyContext(m_gl.display, m_gl.context);
    m_gl.context = second;
    clear();
    m_backEnd.RenderOverlay();
    EXPECT_TRUE(m_backEnd.panels().mainPanel().IsCreated());
    EXPECT_EQ(m_backEnd.fonts().verdana, 1) << "ids restart in the new context";
    saveBackBuffer("hud-second-context");
    EXPECT_GT(countNear(230, 30, 30, 0, 0, 1000, 600, 90), 30) << "drawn again";
}

// Texture names alive in the current context's namespace.
int liveTextures()
{
    int n = 0;
    for (GLuint name = 1; name < 4096; ++name)
        n += glIsTexture(name) == GL_TRUE;
    return n;
}

// A context that shares the first one's objects draws a HUD set of its own and is destroyed
// while the first is current: its textures wait for the first context, which deletes them with
// its bindings and error state as the game left them; a context made without sharing hands
// nothing on.
TEST_F(OglHudTest, AContextDestroyedWhileNotCurrentLeavesItsNamesToOneThatSharesThem)
{
    m_backEnd.RenderOverlay();
    ASSERT_GT(liveTextures(), 0);
    for (bool noted : {true, false}) {
        SCOPED_TRACE(noted ? "made with the first as its share context" : "made alone, as far as the agent knows");
        GLXContext second = glXCreateContext(m_gl.display, m_gl.visual, m_gl.context, True);
        ASSERT_TRUE(second);
        if (noted)
            noteContextMade(second, m_gl.context);
        const int alone = liveTextures();
        ASSERT_TRUE(glXMakeCurrent(m_gl.display, m_gl.window, second));
        clear();
        m_backEnd.RenderOverlay();
        ASSERT_TRUE(glXMakeCurrent(m_gl.display, m_gl.window, m_gl.context));
        const int secondSet = liveTextures() - alone;
        ASSERT_GT(secondSet, 0) << "the second context's HUD set, in the shared namespace";
        gameState();
        const int both = liveTextures();
        const auto before = snapshot();
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        m_backEnd.onDestroyContext(second);
        noteContextGone(second);
        glXDestroyContext(m_gl.display, second);
        EXPECT_EQ(liveTextures(), both) << "nothing is deleted as the context goes";
        deletePendingNames(); // as the first context is made current next
        EXPECT_EQ(liveTextures(), noted ? both - secondSet : both);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const auto after = snapshot();
        for (const auto& [name, values] : before)
            EXPECT_EQ(after.at(name), values) << name;
        proc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer")(GL_FRAMEBUFFER, 0);
        m_backEnd.RenderOverlay();
        EXPECT_EQ(liveTextures(), noted ? both - secondSet : both) << "the first context's HUD set is its own still";
    }
    noteContextGone(m_gl.context);
}

TEST_F(OglHudTest, PositionCodeEightDrawsNothing)
{
    sg_Dll->SetIndicatorPosition(IconTopLeftNoInteractive);
    clear();
    m_backEnd.RenderOverlay();
    saveBackBuffer("hud-hidden");
    EXPECT_EQ(countNear(0x1F, 0x5F, 0x9F, 0, 0, 1000, 600), 0);
    EXPECT_EQ(m_backEnd.DrawIndicator(1), KR_E_FAIL);
}

TEST_F(OglHudTest, WhileTheHudIsHiddenTheIndicatorAndItsLabelStandAtTheirPlace)
{
    sg_Dll->SetHUDVisible(false);
    clear();
    m_backEnd.RenderOverlay();
    const std::string png = saveBackBuffer("hud-indicator");
    const HudPlacement& p = m_backEnd.placement();
    const int x = static_cast<int>(p.indicator.x), top = static_cast<int>(p.indicator.y);
    // The round icon covers its 22 x 22 box; the "Start: " label starts 27 pixels below its top, in
    // the first text colour (green with colour code 0) while not recording.
    const int background = countNear(25, 102, 25, x, top - 22, x + 22, top, 8);
    EXPECT_LT(background, 22 * 22 / 2) << png << ": the icon at (" << x << ", " << top << ")";
    EXPECT_GT(countNear(0, 255, 0, x, top - 27 - 16, x + 120, top - 27 + 4, 90), 20) << png << ": the label";
    EXPECT_EQ(countNear(0x1F, 0x5F, 0x9F, 0, 0, 1000, 600), 0) << png << ": no HUD panel";
}

// The indicator is drawn into a texture of its own when what it shows changes (its label's
// colour, its place), and shown as one quad of it otherwise; in the window it looks as when it
// is drawn there widget by widget (a driver without framebuffer objects).
TEST_F(OglHudTest, TheIndicatorIsDrawnIntoItsTextureOnlyWhenWhatItShowsChanges)
{
    sg_Dll->SetHUDVisible(false);
    struct Look {
        const char* name;
        KR_GameTextColor colour; // of the label
        KR_GameIconPosition position;
        const char* startKey; // named in the label, "" for none
        int paints; // into the texture, from the first frame on
    };
    const Look looks[] = {{"idle", TextColorGreenRed, IconTopLeft, "", 1},
                          {"the same again", TextColorGreenRed, IconTopLeft, "", 1},
                          {"the label white", TextColorWhite, IconTopLeft, "", 2},
                          {"at the top right", TextColorWhite, IconTopRight, "", 3},
                          {"another start key", TextColorWhite, IconTopRight, "CTRL+F9", 4}};
    // Through the texture first, then drawn in the window, each look after another.
    std::vector<std::vector<unsigned char>> shown[2];
    for (auto resolver : {&fullResolver, &noFramebufferResolver}) {
        const bool direct = resolver == &noFramebufferResolver;
        m_backEnd.ReleaseAllObjects();
        g_oglHud = OglHudEntryPoints {};
        g_ogl = OglEntryPoints {};
        g_ogl.load(resolver);
        const int paints = m_backEnd.indicator().paints();
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(look.name) + (direct ? ", in the window" : ", through the texture"));
            sg_Dll->SetKRTextColor(look.colour);
            sg_Dll->SetIndicatorPosition(look.position);
            HotKey key {};
            copyFieldText(key.name, sizeof key.name, look.startKey);
            key.virtualKey = *look.startKey ? 0x78 : 0;
            sg_Dll->SetStartHotKey(key);
            for (int frame = 0; frame < 3; ++frame) {
                clear();
                m_backEnd.RenderOverlay();
                EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            }
            saveBackBuffer(std::string("indicator-") + (direct ? "direct-" : "texture-") + std::to_string(&look - looks));
            shown[direct].push_back(m_pixels);
            EXPECT_GT(1000 * 600 - countNear(25, 102, 25, 0, 0, 1000, 600, 8), 200) << "the indicator was drawn";
            EXPECT_EQ(m_backEnd.indicator().paints() - paints, direct ? 0 : look.paints);
            if (!direct) {
                EXPECT_NE(m_backEnd.indicator().texture(), 0u);
            }
        }
    }
    // Blending the premultiplied picture over the game gives what the widgets give, within
    // rounding.
    for (std::size_t look = 0; look < std::size(looks); ++look) {
        const std::vector<unsigned char>&texture = shown[0][look], &direct = shown[1][look];
        int differing = 0, worst = 0;
        for (std::size_t i = 0; i < texture.size(); ++i) {
            const int d = std::abs(texture[i] - direct[i]);
            differing += d > 2;
            worst = std::max(worst, d);
        }
        EXPECT_EQ(differing, 0) << looks[look].name << ": worst by " << worst;
    }
}

TEST_F(OglHudTest, TheIndicatorLabelLeansLeftOnTheRightSide)
{
    sg_Dll->SetIndicatorPosition(IconTopRight);
    sg_Dll->SetHUDVisible(false);
    m_backEnd.RenderOverlay();
    const HudPlacement& p = m_backEnd.placement();
    const int x = static_cast<int>(p.indicator.x), y = static_cast<int>(p.indicator.y);
    EXPECT_EQ(x, 1000 - 8 - 22);
    const char* wide = "Start: CTRL+F9";
    const int w = static_cast<int>(m_backEnd.textRenderer().GetTextWidth(wide, m_backEnd.fonts().verdana, 10));
    ASSERT_GE(w, 22);
    const Point at = m_backEnd.GetIndicatorTextPos(wide, nullptr, 10);
    EXPECT_EQ(static_cast<int>(at.x), x - w + 22) << "its right end under the icon's";
    EXPECT_EQ(static_cast<int>(at.y), y - 27);
    const Point narrow = m_backEnd.GetIndicatorTextPos("i", nullptr, 10);
    EXPECT_EQ(static_cast<int>(narrow.x), x) << "a label narrower than the icon starts with it";
}

// A label in the user's language: the key's name comes from the studio as UTF-8; its Cyrillic
// letters are drawn from the font's own glyphs, and a malformed name as the substitute.
TEST_F(OglHudTest, TheIndicatorLabelDrawsCyrillicLettersAndMalformedTextAsTheSubstitute)
{
    sg_Dll->SetHUDVisible(false);
    // The label's box below the indicator (y up), as drawn with the start key named so.
    auto label = [&](const char* keyName, const std::string& shot) {
        HotKey key {};
        copyFieldText(key.name, sizeof key.name, keyName);
        key.virtualKey = 0x70;
        sg_Dll->SetStartHotKey(key);
        m_backEnd.ReleaseAllObjects(); // the indicator's picture is made anew with the label
        clear();
        m_backEnd.RenderOverlay();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const std::string png = saveBackBuffer(shot);
        const HudPlacement& p = m_backEnd.placement();
        const int x = static_cast<int>(p.indicator.x), top = static_cast<int>(p.indicator.y);
        std::vector<unsigned char> box;
        for (int y = top - 27 - 16; y < top - 27 + 4; ++y)
            for (int i = x * 3; i < (x + 200) * 3; ++i)
                box.push_back(m_pixels[static_cast<std::size_t>(y * 1000) * 3 + static_cast<std::size_t>(i)]);
        return std::pair {box, countNear(0, 255, 0, x, top - 27 - 16, x + 200, top - 27 + 4, 90)};
    };
    const auto [cyrillic, cyrillicLit] = label("\xD0\x96\xD0\x96\xD0\x96", "indicator-cyrillic"); // ЖЖЖ
    const auto [substitutes, substitutesLit] = label("???", "indicator-substitutes");
    const auto [malformed, malformedLit] = label("\xD0\xE9\xFF", "indicator-malformed"); // three bytes that start nothing whole
    EXPECT_GT(cyrillicLit, substitutesLit) << "three Zhe have more ink than three question marks";
    EXPECT_NE(cyrillic, substitutes) << "the Cyrillic letters are not drawn as the substitute";
    EXPECT_EQ(malformed, substitutes) << "each malformed byte is one substitute";
}

// A label has no place for a code that names no position (9, "not placed yet", or anything
// outside 0 to 8 in the settings block).
TEST_F(OglHudTest, TheIndicatorLabelHasNoPlaceOutsideThePositionCodes)
{
    sg_Dll->SetHUDVisible(false);
    m_backEnd.RenderOverlay();
    const Point placed = m_backEnd.GetIndicatorTextPos("Start: F9", nullptr, 10);
    EXPECT_EQ(placed.x, 8.0f);
    EXPECT_EQ(placed.y, m_backEnd.placement().indicator.y - 27);
    for (int code : {int(IconNotPlaced), -1, 1000}) {
        sg_Dll->SetIndicatorPosition(static_cast<KR_GameIconPosition>(code));
        m_backEnd.RenderOverlay();
        const Point none = m_backEnd.GetIndicatorTextPos("Start: F9", nullptr, 10);
        EXPECT_EQ(none.x, 0.0f) << code;
        EXPECT_EQ(none.y, 0.0f) << code;
    }
}

TEST(GuiManagerOglTest, ClicksFlipWithTheClientHeight)
{
    KRApi api;
    api.ySign = -1;
    struct Sprite : KRSprite {
        const KRImage* image = nullptr;
        long Draw(int, int) override { return KR_OK; }
        void Release() override { image = nullptr; }
        bool IsCreated() const override { return image; }
        long Create(const KRImage* i) override { return (image = i), KR_OK; }
    };
    api.makeSprite = [] { return std::make_unique<Sprite>(); };
    KRImage picture {32, 32, 20, 10, nullptr};
    KRWidgetX widget(api);
    widget.SetImage(&picture, 0, 0);
    widget.CreateDeviceObjects();
    std::pair<int, int> at {-1, -1};
    widget.ConnectClicked([&](int x, int y) {
        at = {x, y};
        return true;
    });
    GuiManagerOgl manager([] { return 600; });
    manager.RegisterWidget(&widget);
    manager.SetWidgetPosition(&widget, 0, 600);
    EXPECT_TRUE(manager.OnClick(0, 0)) << "the top-left pixel is at y 600 upwards";
    EXPECT_EQ(at, std::make_pair(0, 0));
    EXPECT_TRUE(manager.OnClick(20, 10));
    EXPECT_EQ(at, std::make_pair(20, 10)) << "y down from the widget's top";
    EXPECT_FALSE(manager.OnClick(21, 5));
    EXPECT_FALSE(manager.OnClick(5, 11));
    // A HUD drawn at half its size (laid out 600 high in a window 300 high): the window's pixels
    // are twice as far apart in it.
    manager.setScale(0.5f);
    EXPECT_TRUE(manager.OnClick(10, 5));
    EXPECT_EQ(at, std::make_pair(20, 10));
    EXPECT_FALSE(manager.OnClick(11, 2)) << "x 22 in the HUD, right of the widget";
}

// The boxes the cached indicator is put in the window with: every pixel drawn lies in exactly one
// of them (a pixel in two would be blended twice), few of them, and what lies far apart stays apart.
TEST(OglCoverBoxesTest, EveryPixelDrawnIsInExactlyOneBoxAndWhatLiesFarApartStaysApart)
{
    struct Case {
        const char* name;
        std::vector<OglBox> drawn;
        int boxes; // wanted, -1: any up to what is kept
    };
    std::vector<OglBox> diagonal; // more boxes far apart than are kept
    for (int i = 0; i < 12; ++i)
        diagonal.push_back({i * 100, i * 100, i * 100 + 10, i * 100 + 10});
    const Case cases[] = {
        {"the glyphs of a line", {{0, 0, 8, 12}, {9, 0, 17, 12}, {18, 1, 26, 13}}, 1},
        {"an icon and its label below", {{0, 30, 22, 52}, {0, 0, 40, 12}}, 2},
        {"overlapping however much it adds", {{0, 0, 100, 10}, {90, 0, 100, 100}}, 1},
        {"one that joins two far apart", {{0, 0, 10, 10}, {30, 0, 40, 10}, {5, 0, 35, 10}}, 1},
        {"nothing drawn", {{5, 5, 5, 20}, {7, 9, 3, 12}}, 0},
        {"far apart, more than are kept", diagonal, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OglCoverBoxes boxes;
        for (const OglBox& b : c.drawn)
            boxes.add(b);
        if (c.boxes >= 0) {
            EXPECT_EQ(boxes.count(), c.boxes);
        }
        EXPECT_LE(boxes.count(), OglCoverBoxes::kKept);
        for (int i = 0; i < boxes.count(); ++i)
            for (int j = i + 1; j < boxes.count(); ++j) {
                const OglBox &a = boxes[i], &b = boxes[j];
                EXPECT_FALSE(a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top)
                    << "boxes " << i << " and " << j << " overlap";
            }
        for (const OglBox& d : c.drawn)
            for (int y = d.bottom; y < d.top; ++y)
                for (int x = d.left; x < d.right; ++x) {
                    int in = 0;
                    for (int i = 0; i < boxes.count(); ++i)
                        in += x >= boxes[i].left && x < boxes[i].right && y >= boxes[i].bottom && y < boxes[i].top;
                    ASSERT_EQ(in, 1) << "pixel " << x << ", " << y;
                }
    }
    // Only what lies in the window is kept; a box wholly outside goes.
    OglCoverBoxes boxes;
    boxes.add({-5, 590, 20, 610});
    boxes.add({2000, 0, 2010, 10});
    boxes.clip(1000, 600);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes[0], (OglBox {0, 590, 20, 600}));
}

} // namespace

namespace {

// The HUD in a window smaller than its box is drawn smaller, all of it inside the window, its
// texts apart; in a window it fits it is drawn as it is. From the layout table of the texts the
// renderer drew (laid out in the window's size divided by the scale, drawn scaled by it) and
// from the back buffer.
TEST_F(OglHudTest, InAWindowSmallerThanTheHudTheHudIsDrawnSmallerAndInsideIt)
{
    struct Size {
        int width, height;
        bool smaller;
    } const sizes[] = {{300, 300, true}, {1000, 600, false}};
    HotKey key {};
    copyFieldText(key.name, sizeof key.name, "Ctrl+Shift+Alt+Page Down");
    key.virtualKey = 0x22;
    sg_Dll->SetStartHotKey(key);
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        XResizeWindow(m_gl.display, m_gl.window, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
        XSync(m_gl.display, False);
        m_width = size.width, m_height = size.height;
        m_backEnd.ReleaseAllObjects();
        glViewport(0, 0, size.width, size.height);
        clear();
        std::vector<KRTextBox> table;
        m_backEnd.textRenderer().RecordLayout(&table);
        m_backEnd.RenderOverlay();
        m_backEnd.textRenderer().RecordLayout(nullptr);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const float s = m_backEnd.hudScale();
        if (size.smaller)
            EXPECT_LT(s, 0.75f);
        else
            EXPECT_EQ(s, 1.0f);
        ASSERT_GT(table.size(), 10u);
        // The boxes in the window's pixels, y up.
        for (KRTextBox& b : table) {
            b.left = static_cast<int>(std::floor(b.left * s)), b.right = static_cast<int>(std::ceil(b.right * s));
            b.bottom = static_cast<int>(std::floor(b.bottom * s)), b.top = static_cast<int>(std::ceil(b.top * s));
        }
        for (std::size_t i = 0; i < table.size(); ++i) {
            const KRTextBox& a = table[i];
            EXPECT_TRUE(a.left >= 0 && a.bottom >= 0 && a.right <= size.width && a.top <= size.height)
                << "\"" << a.text << "\" at (" << a.left << ", " << a.bottom << ")-(" << a.right << ", " << a.top << ")";
            for (std::size_t j = i + 1; j < table.size(); ++j) {
                const KRTextBox& b = table[j];
                // Scaled edges are rounded outwards: boxes that touch may share a pixel.
                const bool meet = a.left + 1 < b.right && b.left + 1 < a.right && a.bottom + 1 < b.top && b.bottom + 1 < a.top;
                EXPECT_FALSE(meet) << "\"" << a.text << "\" runs into \"" << b.text << "\"";
            }
        }
        // The back buffer: the main panel's header bar at its scaled place and the chat list's
        // below it, the whole list inside the window.
        const std::string png = saveBackBuffer("hud-window-" + std::to_string(size.width) + "x" + std::to_string(size.height));
        const int top = size.height - static_cast<int>(8 * s); // y up, at the panel's top
        const int headerRows = static_cast<int>(20 * s);
        const int panelWidth = static_cast<int>(279 * s);
        EXPECT_GT(countNear(0x1F, 0x5F, 0x9F, 0, top - headerRows, panelWidth + 10, top), panelWidth * headerRows / 2) << png;
        const int listTop = size.height - static_cast<int>((8 + 224 + 10) * s);
        EXPECT_GT(countNear(0x1F, 0x5F, 0x9F, 0, listTop - headerRows, panelWidth + 10, listTop), panelWidth * headerRows / 3)
            << png << ": the chat list's header bar";
        EXPECT_GE(size.height - static_cast<int>((8 + 224 + 10 + 180) * s), 0) << "the list's bottom in the window";
    }
}

} // namespace
