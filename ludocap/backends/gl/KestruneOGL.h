#pragma once
// The OpenGL back end: games that present through GLX or EGL. The agent's glXSwapBuffers and
// eglSwapBuffers run the per-frame driver before the game's swap; frames are read back from the
// back buffer with glReadPixels, through a pair of pixel-pack buffers when a desktop GL context
// offers them, and with what OpenGL ES offers in an ES context. Every GL
// object the back end makes belongs to the context that was current when it was made (or to
// its share group), and is freed only while a context that holds it is current.
#include "ludocap/agent/KestruneGraphX.h"
#include "ludocap/backends/gl/OglHud.h"
#include "ludocap/hud/HudPanels.h"

#include <cstdint>

// The GL and GLX functions the back end calls, looked up through a resolver (the game's own
// glXGetProcAddressARB); an entry already filled is never looked up again.
struct OglEntryPoints {
    using Resolver = void* (*)(const char* name);
    void (*ReadBuffer)(unsigned) = nullptr;
    void (*ReadPixels)(int, int, int, int, unsigned, unsigned, void*) = nullptr;
    const unsigned char* (*GetString)(unsigned) = nullptr;
    void (*GetIntegerv)(unsigned, int*) = nullptr;
    void (*PixelStorei)(unsigned, int) = nullptr;
    void (*GenBuffers)(int, unsigned*) = nullptr;
    void (*BindBuffer)(unsigned, unsigned) = nullptr;
    void (*BufferData)(unsigned, std::ptrdiff_t, const void*, unsigned) = nullptr;
    void* (*MapBuffer)(unsigned, unsigned) = nullptr;
    unsigned char (*UnmapBuffer)(unsigned) = nullptr;
    void (*DeleteBuffers)(int, const unsigned*) = nullptr;
    // Set when the context has separate read and draw framebuffer bindings.
    void (*BindFramebuffer)(unsigned, unsigned) = nullptr;
    void* (*ActiveTexture)(unsigned) = nullptr;
    // Asks the current GLX context's renderer for one figure (GLX_MESA_query_renderer); false
    // when it cannot answer.
    int (*QueryCurrentRendererInteger)(int attribute, unsigned* value) = nullptr;
    void* (*GetCurrentContext)() = nullptr;
    void* (*GetCurrentDisplay)() = nullptr;
    unsigned long (*GetCurrentDrawable)() = nullptr;
    // The size of an X window, asked so that no failure reaches the game's error handler (the
    // agent's own connection); set by the agent's entry. Without it (a back end driven in a
    // program of our own) X11's XGetGeometry is asked on the current display.
    bool (*WindowSize)(void* display, unsigned long window, int& width, int& height) = nullptr;
    // The size of the current EGL draw surface (eglQuerySurface), when the current context is
    // EGL's; set by the agent's entry. It needs no X display (a game may give EGL the default one).
    bool (*SurfaceSize)(int& width, int& height) = nullptr;
    int (*GetGeometry)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*,
                       unsigned*) = nullptr;
    int maxTextureUnits = 0;
    Resolver resolver = nullptr;

    void load(Resolver resolve);
};
extern OglEntryPoints g_ogl;

// The X windows behind the game's GLX windows (glXCreateWindow): a GLX window's name is no core
// drawable, so its size, focus and events are those of the X window it was made on.
namespace glxwindows {
void add(unsigned long glxWindow, unsigned long window);
void remove(unsigned long glxWindow);
// The X window of a drawable: the one a GLX window was made on, else the drawable itself.
unsigned long windowOf(unsigned long drawable);
} // namespace glxwindows

class CKestruneOGL : public CKestruneGraphX {
public:
    static constexpr int kMaxContexts = 8;

    CKestruneOGL();
    ~CKestruneOGL() override;

    void FreeDll() override;
    bool FindDll(const char* name) override;
    long GetFrame(ludocap::SharedFrameBuffer& buffer, int flags) override;
    long GetFrameRing(ludocap::SharedFrameBuffer& buffer, int flags) override { return GetFrame(buffer, flags); }
    bool HookFunctions() override;
    void UnhookFunctions() override;
    uint32_t GetFrameInfo(FrameSize& size) override;
    bool InitFonts() override { return true; }
    bool ReleaseFonts() override;
    long DrawIndicator(int state) override;
    Point GetIndicatorTextPos(const char* text, void* renderer, int size) override;
    long DrawHUD(int state) override;
    int CountLines(const char* text, int font, int size, int left, int top, int width, int height) override;
    void ShowStatusPanel(bool show) override;
    void UpdateHotKeyPanel() override;
    GuiManager* GetGuiManager() override { return &m_gui; }
    void PlaceIndicatorIcon(int code) override;
    void PlaceHudIcon(int code) override;
    void InitCaps() override;
    const char* GetDllName() const override { return "libGL.so.1"; }
    long AttachGraphXMode(bool force) override;

    // The detours' work around the game's own calls.
    void onSwap();
    void onMakeCurrent(unsigned long drawable, bool succeeded);
    // Before the game's context goes: its objects are deleted while it is current; else those
    // its share group holds wait for a living context of the group, and the rest go with it.
    void onDestroyContext(void* context);
    // Frees every object of the current context; those of other contexts are freed once their
    // context is current again.
    void ReleaseAllObjects();

    // The typed text of the HUD's edit boxes, to the studio.
    void OnSendChatMsg();
    void OnSendTwitterMsg();
    // What the next HUD frame shows, from the settings block and the channel.
    HudFrame hudFrame() const;
    HudPanels& panels() { return *m_panels; }
    KRTextOgl& textRenderer() { return *m_text; }
    const HudFonts& fonts() const { return m_fonts; }
    int hudObjectCount() const { return m_objectCount; }
    bool stateListBuilt() const { return m_stateList.current() != 0; }
    const OglCachedPicture& indicator() const { return m_indicator; }
    // The scale the last HUD frame was drawn at (1 where it fits the window as it is).
    float hudScale() const { return m_hudScale; }

    bool pixelBufferReadback() const { return m_pixelBufferReadback; }
    // The OpenGL ES major version of the context the frames are read from, 0 for desktop GL.
    int esReadback() const { return m_es; }
    // Reads since the current context's pixel buffers were made.
    int readbackCount() const;
    // The pixel buffers of the current context (0 when it has none).
    unsigned pixelBuffer(int i) const;

private:
    struct PixelBuffers {
        void* context = nullptr;
        unsigned names[2] = {0, 0};
        int width = 0;
        int height = 0;
        int readbacks = 0; // reads into these buffers since they were made
    };
    PixelBuffers* buffersOfCurrentContext();
    unsigned long currentWindow() const;
    // The current drawable's window becomes the game's, the only one captured.
    void chooseCurrentWindow();
    // The size of the current drawable's window; asked once per swap of the game's frame.
    bool clientSize(int& width, int& height) const;
    // The client area the HUD is laid out in: the window's, divided by the HUD's scale while a
    // HUD frame is drawn scaled.
    bool hudClientSize(int& width, int& height) const;
    bool windowSize(unsigned long window, int& width, int& height) const;
    void makePixelBuffers();
    void deletePixelBuffers(PixelBuffers& set);
    // The buffers of a context that is not current wait with its other names for it.
    void givePixelBuffersLater(PixelBuffers& set);
    // Right after the game made a context current: the names that wait for it are deleted
    // before the game draws.
    void deleteNamesWaitingHere();
    HudPlacement flippedPlacement(int code, bool& placed) const;
    void CreateFonts();
    // The HUD's frame at m_hudScale.
    long drawScaledHud();
    // Gives back the HUD's objects in every context: the current one's now, the others' once
    // their context is current again.
    void releaseHud();
    // The HUD can draw in the current context (each context keeps the HUD's objects made in it
    // while it lives); false when it cannot.
    bool hudContextReady();
    // The agent's own mouse while the interactive HUD is on: taken, read, its cursor drawn.
    void interactiveMouse();
    void releaseMouse();
    // Pixel-pack buffers or a plain read into the mapping, for the current context's renderer;
    // sets the frames' bits per pixel to match.
    void chooseReadback();
    // An OpenGL ES context's frame into the 32-bit mapping, in its blue, green, red order.
    long readEsFrame(ludocap::SharedFrameBuffer& buffer, uint8_t* view);

    std::shared_ptr<KRTextOgl> m_text;
    GuiManagerOgl m_gui;
    HudFonts m_fonts;
    std::unique_ptr<HudPanels> m_panels;
    OglCaps m_caps;
    OglNamePerContext m_stateList {OglNamePerContext::Kind::List};
    OglCachedPicture m_indicator;
    void* m_hudContext = nullptr; // the context m_caps were read from
    int m_objectCount = 0;
    bool m_agentMouse = false;
    float m_hudScale = 1.0f;
    bool m_scaling = false; // a HUD frame is drawn at m_hudScale

    bool m_pixelBufferReadback = false;
    bool m_multitexture = false;
    int m_es = 0;
    PixelBuffers m_pixelBuffers[kMaxContexts];
    void* m_lastReadContext = nullptr;
    double m_lastDecision = -1.0;
    unsigned long m_chosenWindow = 0;
    void* m_chosenContext = nullptr;
};

CKestruneOGL& oglBackEnd();

// The agent's entry into a game (the GLX and Xlib detours of libludocap.so): whether the agent
// works in this process, and the keys of the game's display read at a swap.
__attribute__((visibility("hidden"))) bool agentAttached();
__attribute__((visibility("hidden"))) void pollGameKeys(void* display);
__attribute__((visibility("hidden"))) bool agentWindowSize(void* display, unsigned long window, int& width,
                                                           int& height);
