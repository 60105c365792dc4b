#pragma once
// The HUD on OpenGL: the GL calls it makes (looked up at run time, the agent links no GL
// library), the sprite of a widget's image, the text renderer, the guard that saves the game's
// state around every HUD draw and puts it back after, and the click routing whose y flips.
// Every GL object made here belongs to the context current when it was made and is deleted
// only while that context is current.
#include "ludocap/hud/KRText.h"
#include "ludocap/hud/KRWidget.h"

#include <cstdint>
#include <functional>
#include <memory>

// The GL entry points of the HUD; filled once from a resolver, an entry already there is kept.
struct OglHudEntryPoints {
    using Resolver = void* (*)(const char* name);
    void (*GenTextures)(int, unsigned*) = nullptr;
    void (*DeleteTextures)(int, const unsigned*) = nullptr;
    void (*BindTexture)(unsigned, unsigned) = nullptr;
    void (*TexEnvf)(unsigned, unsigned, float) = nullptr;
    void (*TexParameteri)(unsigned, unsigned, int) = nullptr;
    void (*GetTexParameteriv)(unsigned, unsigned, int*) = nullptr;
    void (*TexImage2D)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*) = nullptr;
    void (*Color4f)(float, float, float, float) = nullptr;
    void (*ShadeModel)(unsigned) = nullptr;
    void (*BlendFunc)(unsigned, unsigned) = nullptr;
    void (*Viewport)(int, int, int, int) = nullptr;
    void (*Begin)(unsigned) = nullptr;
    void (*End)() = nullptr;
    void (*TexCoord2f)(float, float) = nullptr;
    void (*Vertex2f)(float, float) = nullptr;
    unsigned (*GenLists)(int) = nullptr;
    void (*NewList)(unsigned, unsigned) = nullptr;
    void (*EndList)() = nullptr;
    void (*CallList)(unsigned) = nullptr;
    void (*DeleteLists)(unsigned, int) = nullptr;
    void (*PushAttrib)(unsigned) = nullptr;
    void (*PopAttrib)() = nullptr;
    void (*PushClientAttrib)(unsigned) = nullptr;
    void (*PopClientAttrib)() = nullptr;
    void (*PixelStorei)(unsigned, int) = nullptr;
    void (*MatrixMode)(unsigned) = nullptr;
    void (*PushMatrix)() = nullptr;
    void (*PopMatrix)() = nullptr;
    void (*LoadIdentity)() = nullptr;
    void (*Ortho)(double, double, double, double, double, double) = nullptr;
    void (*Enable)(unsigned) = nullptr;
    void (*Disable)(unsigned) = nullptr;
    void (*PolygonMode)(unsigned, unsigned) = nullptr;
    void (*DrawBuffer)(unsigned) = nullptr;
    void (*GetIntegerv)(unsigned, int*) = nullptr;
    const unsigned char* (*GetString)(unsigned) = nullptr;
    void (*ActiveTexture)(unsigned) = nullptr;
    unsigned (*GetHandleARB)(unsigned) = nullptr;
    void (*UseProgramObjectARB)(unsigned) = nullptr;
    void (*BindBuffer)(unsigned, unsigned) = nullptr;
    void (*BindFramebuffer)(unsigned, unsigned) = nullptr;
    void* (*GetCurrentContext)() = nullptr;

    void load(Resolver resolve);
    // Every call the HUD cannot do without is there.
    bool complete() const;
};
extern OglHudEntryPoints g_oglHud;

// Sets entry, while it is unset, to the entry point called name, else to the one called other.
template <typename F>
void resolveGlEntry(F& entry, OglHudEntryPoints::Resolver resolve, const char* name, const char* other = nullptr)
{
    if (!entry)
        entry = reinterpret_cast<F>(resolve(name));
    if (!entry && other)
        entry = reinterpret_cast<F>(resolve(other));
}

// The calling thread's current context; null while the HUD's entry points are not loaded.
void* currentHudContext();

// What the context offers that the guard must switch off and on again.
struct OglCaps {
    bool registerCombiners = false;
    bool vertexProgram = false;
    bool fragmentProgram = false;
    bool textureShader = false;
    bool shaderObjects = false;
    bool multitexture = false;
    bool pixelBuffers = false;
    bool framebufferObjects = false;
    int textureUnits = 0;
    // From the current context's extension string.
    static OglCaps probe();
};

// The OpenGL way of the widgets: y grows upwards, images drawn with KRSpriteOgl.
const KRApi& oglWidgetApi();

class KRSpriteOgl : public KRSprite {
public:
    ~KRSpriteOgl() override { Release(); }
    long Create(const KRImage* image) override;
    long Draw(int x, int y) override;
    void Release() override;
    bool IsCreated() const override { return m_texture != 0; }
    unsigned texture() const { return m_texture; }

private:
    const KRImage* m_image = nullptr;
    unsigned m_texture = 0;
    void* m_context = nullptr;
};

class KRTextOgl : public KRText {
public:
    // The client area's size, in pixels.
    using ClientSize = std::function<bool(int& width, int& height)>;

    ~KRTextOgl() override;
    long InitDeviceObjects(ClientSize window);
    bool CanAutoGenMipmaps() override { return true; }
    void ReleaseDeviceObjects(int& objectCount) override;
    long DrawText(int x, int y, int size, const char* text, int fontId, uint32_t colour, int* lines, int* xEnd,
                  int* yEnd, int indent) override;
    long AddFont(int& id, int size, const char* face, int& objectCount, bool bold) override;
    // Glyph quads drawn since the last call (one per glyph: each glyph is drawn once).
    int takeQuadCount()
    {
        const int n = m_quads;
        m_quads = 0;
        return n;
    }

private:
    ClientSize m_window;
    void* m_context = nullptr;
    int m_quads = 0;
};

// The bindings and parameters of the 2D texture of every texture unit, and the active unit.
class COglTextureUnitState {
public:
    COglTextureUnitState(bool multitexture, int units);
    ~COglTextureUnitState();
    COglTextureUnitState(const COglTextureUnitState&) = delete;
    COglTextureUnitState& operator=(const COglTextureUnitState&) = delete;

private:
    struct Unit {
        int texture, mag, min, wrapS, wrapT;
    };
    bool m_active;
    int m_units;
    Unit* m_saved = nullptr;
    int m_activeUnit = 0;
};

// Saves the game's state, sets the HUD's (a unit-cube projection, texturing and blending on,
// depth and the programmable stages off), and gives the game's back when it goes.
class COglStateGuard {
public:
    COglStateGuard(const OglCaps& caps, bool useDisplayList, unsigned stateList);
    ~COglStateGuard();
    COglStateGuard(const COglStateGuard&) = delete;
    COglStateGuard& operator=(const COglStateGuard&) = delete;

    // Records the enables and disables of the HUD into a new display list; 0 when none can be had.
    static unsigned BuildStateList();

private:
    OglCaps m_caps;
    int m_saved[4] = {0, 0, 0, 0};
    int m_program = 0;
    int m_unpackBuffer = 0;
    int m_drawFramebuffer = 0;
    std::unique_ptr<COglTextureUnitState> m_units;
};

// Clicks in the window's y-down pixels onto panels placed in OpenGL's y-up window coordinates.
class GuiManagerOgl : public GuiManager {
public:
    explicit GuiManagerOgl(std::function<int()> clientHeight) : m_clientHeight(std::move(clientHeight)) {}
    ~GuiManagerOgl() override { ClearWidgets(); }
    bool OnClick(int x, int y) override;

private:
    std::function<int()> m_clientHeight;
};
