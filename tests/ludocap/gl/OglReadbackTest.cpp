// The OpenGL back end on a real GLX context (Mesa on an Xvfb server the test starts).
#include "tests/ludocap/core/RuntimeFolder.h"
#include "tests/core/support/XvfbServer.h"
#include "GlResolvers.h"
#include "GlxWindow.h"
#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/backends/gl/KestruneOGL.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

class OglReadbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.ready());
        ASSERT_TRUE(m_gl.open(m_server.name(), 1000, 600));
        m_display = m_gl.display;
        m_window = m_gl.window;
        std::memset(&m_section, 0, sizeof m_section);
        useSharedSection(&m_section);
        g_ogl = OglEntryPoints {};
        rendererAnswer() = RendererAnswer::Accelerated;
    }
    void TearDown() override
    {
        m_backEnd.ReleaseAllObjects();
        useSharedSection(nullptr);
        g_ogl = OglEntryPoints {};
        m_gl.close();
    }
    // Paints the back buffer one colour with a different pixel at the bottom-left corner.
    void paint(Rgb fill, Rgb corner = {0, 255, 0})
    {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(fill.r / 255.0f, fill.g / 255.0f, fill.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        glClearColor(corner.r / 255.0f, corner.g / 255.0f, corner.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    bool makeBuffer(ludocap::SharedFrameBuffer& buffer, int width, int height)
    {
        ludocap::makeFrameMappingName("Frame_game", buffer.name, sizeof buffer.name);
        return buffer.Create(width, height, sg_Dll->GetBPP() / 8, 4);
    }
    static Rgb pixel(const ludocap::SharedFrameBuffer& buffer, int x, int row)
    {
        const uint8_t* p = buffer.frameView() + static_cast<std::size_t>(row) * buffer.stride + x * buffer.bytesPerPixel;
        return {p[2], p[1], p[0]};
    }

    XvfbServer m_server {"1280x1024x24"};
    RuntimeFolder m_folder;
    SharedSection m_section;
    GlxWindow m_gl;
    Display* m_display = nullptr;
    Window m_window = 0;
    CKestruneOGL m_backEnd;
};

void expectPixel(Rgb got, Rgb want, const char* what)
{
    EXPECT_EQ(got.r, want.r) << what;
    EXPECT_EQ(got.g, want.g) << what;
    EXPECT_EQ(got.b, want.b) << what;
}

TEST_F(OglReadbackTest, WithoutBufferObjectsFramesAre24BitBgrBottomUp)
{
    g_ogl.load(&noBufferResolver);
    m_backEnd.InitCaps();
    ASSERT_FALSE(m_backEnd.pixelBufferReadback());
    EXPECT_EQ(sg_Dll->GetBPP(), 24);
    FrameSize size;
    ASSERT_EQ(m_backEnd.GetFrameInfo(size), static_cast<uint32_t>(m_window));
    EXPECT_EQ(size.width, 1000);
    EXPECT_EQ(size.height, 600);
    ludocap::SharedFrameBuffer buffer;
    ASSERT_TRUE(makeBuffer(buffer, size.width, size.height));
    glPixelStorei(GL_PACK_ALIGNMENT, 8); // the game's own pack state
    paint({200, 10, 30});
    ASSERT_EQ(m_backEnd.GetFrame(buffer, 0), 0);
    expectPixel(pixel(buffer, 0, 0), {0, 255, 0}, "the bottom-left corner comes first");
    expectPixel(pixel(buffer, 1, 0), {200, 10, 30}, "beside it");
    expectPixel(pixel(buffer, 999, 599), {200, 10, 30}, "the top-right corner comes last");
    int alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 8) << "the game's pack state is given back";
}

TEST_F(OglReadbackTest, BufferObjectsGive32BitFramesOneDeliveryLate)
{
    g_ogl.load(&answeringResolver);
    m_backEnd.InitCaps();
    ASSERT_TRUE(m_backEnd.pixelBufferReadback());
    EXPECT_EQ(sg_Dll->GetBPP(), 32);
    FrameSize size;
    ASSERT_NE(m_backEnd.GetFrameInfo(size), 0u);
    ludocap::SharedFrameBuffer buffer;
    ASSERT_TRUE(makeBuffer(buffer, size.width, size.height));
    const Rgb colours[] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
    // n: 1 reads and maps buffer 0 (this frame), then each maps the buffer of the frame before.
    const int delivered[] = {0, 0, 1, 2};
    for (int n = 1; n <= 4; ++n) {
        paint(colours[n - 1]);
        ASSERT_EQ(m_backEnd.GetFrame(buffer, 0), 0) << "n " << n;
        EXPECT_EQ(m_backEnd.readbackCount(), n);
        expectPixel(pixel(buffer, 500, 300), colours[delivered[n - 1]], ("n " + std::to_string(n)).c_str());
        expectPixel(pixel(buffer, 0, 0), {0, 255, 0}, "corner first");
    }
    EXPECT_EQ(buffer.stride, 4000);
}

TEST_F(OglReadbackTest, AResizeFailsOneReadbackAndTheNextUsesTheNewSize)
{
    // Through the pixel-pack buffers and straight into the mapping alike.
    const struct {
        const char* form;
        OglEntryPoints::Resolver resolver;
        bool buffers;
    } forms[] = {{"buffers", &answeringResolver, true}, {"straight", &fullResolver, false}};
    int width = 1000;
    for (const auto& form : forms) {
        SCOPED_TRACE(form.form);
        g_ogl = OglEntryPoints {};
        g_ogl.load(form.resolver);
        m_backEnd.InitCaps();
        ASSERT_EQ(m_backEnd.pixelBufferReadback(), form.buffers);
        sg_SharedFrame->m_bSizeChanged = 0;
        FrameSize size;
        ASSERT_NE(m_backEnd.GetFrameInfo(size), 0u);
        ASSERT_EQ(size.width, width);
        ludocap::SharedFrameBuffer buffer;
        ASSERT_TRUE(makeBuffer(buffer, size.width, size.height));
        paint({1, 2, 3});
        ASSERT_EQ(m_backEnd.GetFrame(buffer, 0), 0);
        width += 2;
        XResizeWindow(m_display, m_window, width, 600);
        XSync(m_display, False);
        paint({4, 5, 6});
        EXPECT_LT(m_backEnd.GetFrame(buffer, 0), 0);
        EXPECT_EQ(sg_SharedFrame->m_bSizeChanged, 1);
        ASSERT_NE(m_backEnd.GetFrameInfo(size), 0u);
        EXPECT_EQ(size.width, width);
        EXPECT_EQ(m_backEnd.readbackCount(), 0);
        ASSERT_TRUE(makeBuffer(buffer, size.width, size.height));
        EXPECT_EQ(buffer.width, width / 4 * 4);
        for (const Rgb colour : {Rgb {7, 8, 9}, Rgb {10, 11, 12}}) {
            glXSwapBuffers(m_display, m_window); // Mesa takes the window's new size at a swap
            paint(colour);
            ASSERT_EQ(m_backEnd.GetFrame(buffer, 0), 0);
        }
        expectPixel(pixel(buffer, buffer.width - 1, 599), form.buffers ? Rgb {7, 8, 9} : Rgb {10, 11, 12},
                    "after the resize");
        m_backEnd.ReleaseAllObjects();
    }
}

TEST_F(OglReadbackTest, BuffersAreFreedOnlyInTheContextThatMadeThem)
{
    g_ogl.load(&answeringResolver);
    m_backEnd.InitCaps();
    FrameSize size;
    ASSERT_NE(m_backEnd.GetFrameInfo(size), 0u);
    const unsigned ours[2] = {m_backEnd.pixelBuffer(0), m_backEnd.pixelBuffer(1)};
    ASSERT_NE(ours[0], 0u);
    auto isBuffer = reinterpret_cast<GLboolean (*)(GLuint)>(fullResolver("glIsBuffer"));
    auto genBuffers = reinterpret_cast<void (*)(GLsizei, GLuint*)>(fullResolver("glGenBuffers"));
    auto bindBuffer = reinterpret_cast<void (*)(GLenum, GLuint)>(fullResolver("glBindBuffer"));

    // The game makes a second context with buffers of its own, and deletes the first while the
    // second is current.
    GLXContext second = glXCreateContext(m_gl.display, m_gl.visual, nullptr, True);
    ASSERT_TRUE(glXMakeCurrent(m_gl.display, m_gl.window, second));
    GLuint game[2] = {0, 0};
    genBuffers(2, game);
    for (GLuint name : game)
        bindBuffer(GL_ARRAY_BUFFER, name);
    bindBuffer(GL_ARRAY_BUFFER, 0);
    m_backEnd.onDestroyContext(m_gl.context);
    glXDestroyContext(m_gl.display, m_gl.context);
    m_gl.context = second;
    EXPECT_TRUE(isBuffer(game[0]) && isBuffer(game[1])) << "the game's own buffers are left alone";
    EXPECT_EQ(m_backEnd.pixelBuffer(0), 0u);
    EXPECT_FALSE(m_backEnd.frameInfoReady());

    // In the context that made them, they are deleted.
    ASSERT_NE(m_backEnd.GetFrameInfo(size), 0u);
    const unsigned remade = m_backEnd.pixelBuffer(0);
    ASSERT_NE(remade, 0u);
    m_backEnd.onDestroyContext(second);
    EXPECT_FALSE(isBuffer(remade));
    EXPECT_TRUE(isBuffer(game[0])) << "names are per context: ours were not the game's";
}

TEST_F(OglReadbackTest, TheRendererDecidesBetweenBufferObjectsAndAPlainRead)
{
    // A renderer that draws on the processor finishes a buffer read inside glReadPixels: there
    // the frame goes straight into the mapping. Without an answer the buffers are kept.
    const struct {
        RendererAnswer answer;
        bool buffers;
    } cases[] = {{RendererAnswer::Accelerated, true},
                 {RendererAnswer::OnProcessor, false},
                 {RendererAnswer::NoAnswer, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        g_ogl = OglEntryPoints {};
        rendererAnswer() = c.answer;
        g_ogl.load(&answeringResolver);
        m_backEnd.InitCaps();
        EXPECT_EQ(m_backEnd.pixelBufferReadback(), c.buffers);
        EXPECT_EQ(sg_Dll->GetBPP(), c.buffers ? 32 : 24);
        FrameSize size;
        ASSERT_NE(m_backEnd.GetFrameInfo(size), 0u);
        EXPECT_EQ(m_backEnd.pixelBuffer(0) != 0, c.buffers) << "buffers are made only to be used";
        m_backEnd.ReleaseAllObjects();
    }
}

TEST_F(OglReadbackTest, MesaUnderXvfbReadsEachFrameStraightIntoTheMapping)
{
    g_ogl.load(&fullResolver);
    m_backEnd.InitCaps();
    ASSERT_FALSE(m_backEnd.pixelBufferReadback()) << "the server has no graphics processor behind it";
    EXPECT_EQ(sg_Dll->GetBPP(), 24);
    FrameSize size;
    ASSERT_NE(m_backEnd.GetFrameInfo(size), 0u);
    EXPECT_EQ(m_backEnd.pixelBuffer(0), 0u);
    ludocap::SharedFrameBuffer buffer;
    ASSERT_TRUE(makeBuffer(buffer, size.width, size.height));
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    const Rgb colours[] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    for (const Rgb& colour : colours) {
        paint(colour);
        ASSERT_EQ(m_backEnd.GetFrame(buffer, 0), 0);
        expectPixel(pixel(buffer, 500, 300), colour, "each read gives the frame just drawn");
        expectPixel(pixel(buffer, 0, 0), {0, 255, 0}, "corner first");
        expectPixel(pixel(buffer, 999, 599), colour, "the last pixel");
    }
    int alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 2) << "the game's pack state is given back";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OglReadbackTest, PlacementCountsUpwardsFromTheBottomEdge)
{
    g_ogl.load(&fullResolver);
    XResizeWindow(m_display, m_window, 640, 480);
    XSync(m_display, False);
    m_backEnd.UpdateIconPositions(IconTopLeft);
    EXPECT_EQ(m_backEnd.placement().indicator.x, 8.0f);
    EXPECT_EQ(m_backEnd.placement().indicator.y, 472.0f);
    m_backEnd.UpdateIconPositions(IconBottomRight);
    EXPECT_EQ(m_backEnd.placement().indicator.x, 610.0f);
    EXPECT_EQ(m_backEnd.placement().indicator.y, 75.0f);
    EXPECT_EQ(m_backEnd.placement().hudPanel.y, 224.0f + 180.0f + 25.0f);
    m_backEnd.UpdateIconPositions(IconLeftMiddle);
    EXPECT_EQ(m_backEnd.placement().indicator.y, 260.0f);
    EXPECT_EQ(m_backEnd.placement().chatPanel.y, 240.0f + 236.0f);
}
} // namespace
