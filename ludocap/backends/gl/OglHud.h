#pragma once
// The HUD on OpenGL: the GL calls it makes (looked up at run time, the agent links no GL
// library), the sprite of a widget's image, the text renderer, the guard that saves the game's
// state around every HUD draw and puts it back after, and the click routing whose y flips.
// Every GL object made here belongs to the context current when it was made and is deleted
// only while that context is current.
#include "ludocap/hud/KRText.h"
#include "ludocap/hud/KRWidget.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    void (*DeleteBuffers)(int, const unsigned*) = nullptr;
    void (*BindFramebuffer)(unsigned, unsigned) = nullptr;
    void* (*GetCurrentContext)() = nullptr;
    // Core profile: the HUD's own program and vertex array stand in for fixed-function drawing.
    unsigned (*CreateShader)(unsigned) = nullptr;
    void (*ShaderSource)(unsigned, int, const char* const*, const int*) = nullptr;
    void (*CompileShader)(unsigned) = nullptr;
    void (*GetShaderiv)(unsigned, unsigned, int*) = nullptr;
    unsigned (*CreateProgram)() = nullptr;
    void (*AttachShader)(unsigned, unsigned) = nullptr;
    void (*LinkProgram)(unsigned) = nullptr;
    void (*GetProgramiv)(unsigned, unsigned, int*) = nullptr;
    void (*DeleteShader)(unsigned) = nullptr;
    void (*DeleteProgram)(unsigned) = nullptr;
    int (*GetUniformLocation)(unsigned, const char*) = nullptr;
    void (*Uniform2fv)(int, int, const float*) = nullptr;
    void (*Uniform4fv)(int, int, const float*) = nullptr;
    void (*Uniform1i)(int, int) = nullptr;
    void (*UseProgram)(unsigned) = nullptr;
    void (*GenVertexArrays)(int, unsigned*) = nullptr;
    void (*BindVertexArray)(unsigned) = nullptr;
    void (*DeleteVertexArrays)(int, const unsigned*) = nullptr;
    void (*DrawArrays)(unsigned, int, int) = nullptr;
    void (*BlendFuncSeparate)(unsigned, unsigned, unsigned, unsigned) = nullptr;
    void (*BlendEquationSeparate)(unsigned, unsigned) = nullptr;
    unsigned char (*IsEnabled)(unsigned) = nullptr;
    void (*BindSampler)(unsigned, unsigned) = nullptr;
    void (*GenerateMipmap)(unsigned) = nullptr;
    // A picture drawn once into a texture of its own (OglCachedPicture).
    void (*GenFramebuffers)(int, unsigned*) = nullptr;
    void (*DeleteFramebuffers)(int, const unsigned*) = nullptr;
    void (*FramebufferTexture2D)(unsigned, unsigned, unsigned, unsigned, int) = nullptr;
    unsigned (*CheckFramebufferStatus)(unsigned) = nullptr;
    void (*ClearColor)(float, float, float, float) = nullptr;
    void (*Clear)(unsigned) = nullptr;
    void (*GetFloatv)(unsigned, float*) = nullptr;
    void (*GetTexEnviv)(unsigned, unsigned, int*) = nullptr;
    void (*TexEnvi)(unsigned, unsigned, int) = nullptr;
    // OpenGL ES: the HUD's corners in a buffer of its own, fed to its program as attribute 0.
    void (*BindAttribLocation)(unsigned, unsigned, const char*) = nullptr;
    void (*GenBuffers)(int, unsigned*) = nullptr;
    void (*BufferData)(unsigned, std::ptrdiff_t, const void*, unsigned) = nullptr;
    void (*VertexAttribPointer)(unsigned, int, unsigned, unsigned char, int, const void*) = nullptr;
    void (*EnableVertexAttribArray)(unsigned) = nullptr;
    void (*DisableVertexAttribArray)(unsigned) = nullptr;
    void (*GetVertexAttribiv)(unsigned, unsigned, int*) = nullptr;
    void (*GetVertexAttribPointerv)(unsigned, unsigned, void**) = nullptr;

    void load(Resolver resolve);
    // Every call the core-profile HUD needs is there.
    bool coreComplete() const;
    // Every call the OpenGL ES HUD needs is there (ES 2.0's own calls only).
    bool esComplete() const;
    // Every call a picture drawn into a texture of its own needs is there.
    bool pictureComplete() const;
    // Every call the HUD cannot do without is there: those of the fixed-function HUD, or those of
    // the OpenGL ES one.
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

// While one lives, the calling thread's current context is asked of the GL library once (each
// ask is a call into it, and a system call in the vendor-neutral one): for one swap of the
// game's frame, in which the agent makes no other context current.
class HudContextScope {
public:
    HudContextScope();
    ~HudContextScope();
    HudContextScope(const HudContextScope&) = delete;
    HudContextScope& operator=(const HudContextScope&) = delete;

private:
    bool m_outerOpen, m_outerAsked;
    void* m_outerContext;
};

// Whether the current context is a core-profile one (GL 3.2 or later with the core bit, or a
// forward-compatible 3.x): it has no fixed-function drawing and no GL_EXTENSIONS string. Asked
// only with queries that the context's version allows, so it adds no GL error.
bool oglCoreProfile(const unsigned char* (*getString)(unsigned), void (*getIntegerv)(unsigned, int*));

// The major version of the current context when it is an OpenGL ES one ("OpenGL ES 3.2 ..."), else 0.
int oglEsVersion(const unsigned char* (*getString)(unsigned));

// The contexts the HUD draws in, each with a slot of its own while it lives: every HUD object
// has one GL name per slot, so a game that changes its context keeps one HUD set per context
// and none is made again at a change.
constexpr int kHudContexts = 4;
// The current context's slot, taken when it has none; -1 without a current context or when
// every slot is another's.
int hudContextSlot();
// Whether context has a slot.
bool hudContextFollowed(void* context);
// The context is being destroyed: while it is current, every HUD name of it is deleted; its
// slot is given up either way (the names of a context that is not current are handed on to a
// context that shares them, handOverPendingNames, or go with it).
void forgetHudContext(void* context);
// Whether any context has a slot.
bool anyHudContext();

// The kinds of GL name the agent makes that a share group holds in common.
enum class OglNameKind { Texture, List, Buffer, Program };
constexpr int kOglNameKinds = 4;

// One GL name of a HUD object in each context it was drawn in: made in a context at its first
// use there, deleted while that context is current, else once it is current again, or gone
// with the context.
class OglNamePerContext {
public:
    using Kind = OglNameKind; // a texture or a display list
    explicit OglNamePerContext(Kind kind = Kind::Texture);
    ~OglNamePerContext();
    OglNamePerContext(const OglNamePerContext&) = delete;
    OglNamePerContext& operator=(const OglNamePerContext&) = delete;

    // The name in the current context, 0 when it has none.
    unsigned current() const;
    // The name just made in the current context.
    void setCurrent(unsigned name);
    // Gives back the name of every context.
    void release();
    // The name of the slot, deleted now (its context is current) or once its context is
    // current again.
    void dropSlot(int slot, bool deleteNow);

    OglNamePerContext* next() const { return m_next; }

private:
    void deleteName(unsigned name) const;

    struct Entry {
        unsigned name = 0;
        unsigned generation = 0; // the slot's generation when the name was made
    };
    Kind m_kind;
    Entry m_names[kHudContexts];
    OglNamePerContext* m_next = nullptr; // every live one, for forgetHudContext
    OglNamePerContext* m_previous = nullptr;
};

// A name of a context that is not current: deleted by deletePendingNames once that context is
// current again. When the context is destroyed before, handOverPendingNames gives its names to
// a living context of its share group, which deletes them once current; with none they go with
// the group.
void deleteLater(void* context, OglNameKind kind, unsigned name);
void deletePendingNames();
// Whether names wait for context.
bool hasPendingNames(void* context);
void handOverPendingNames(void* context);

// Gives back the core-profile HUD's program and vertex array (or, on OpenGL ES, vertex buffer) of
// the current context. As another context is destroyed its program and buffer wait with its other
// names and its vertex array goes with it (forgetCoreObjects).
void releaseCoreObjects();
void forgetCoreObjects(void* context);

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
    bool core = false; // core profile or OpenGL ES: the HUD draws with its own program
    int es = 0; // the OpenGL ES major version, 0 for desktop GL
    int textureUnits = 0;
    // From the current context's extension string.
    static OglCaps probe();
};

// A box of pixels, y up: left and bottom inside, right and top just outside.
struct OglBox {
    int left = 0, bottom = 0, right = 0, top = 0;
    int area() const { return (right - left) * (top - bottom); }
    bool operator==(const OglBox&) const = default;
};

// The few boxes, apart from each other, that cover all that was drawn: a box that overlaps
// another joins it, and so does one that lies so near another that the box around both adds
// little (glyphs of one line become one box, an icon and the label below it stay two). When more
// boxes are wanted than are kept, the two whose joining adds the least are joined.
class OglCoverBoxes {
public:
    static constexpr int kKept = 8;
    // The pixels a join may add that nothing covers: a box of its own costs the renderer about
    // as much as filling this many.
    static constexpr int kSlack = 64;

    void add(OglBox box);
    // Only what lies inside (0, 0) to (width, height) is kept.
    void clip(int width, int height);
    int count() const { return m_count; }
    const OglBox& operator[](int i) const { return m_boxes[i]; }
    bool operator==(const OglCoverBoxes& other) const;

private:
    void remove(int i) { m_boxes[i] = m_boxes[--m_count]; }
    // Joins into box every kept box for which joins(kept, box) holds, looking again from the
    // start after each join (what the box took in may now reach another).
    template <typename Joins>
    void absorb(OglBox& box, Joins joins);

    OglBox m_boxes[kKept];
    int m_count = 0;
};

// The OpenGL way of the widgets: y grows upwards, images drawn with KRSpriteOgl.
const KRApi& oglWidgetApi();

class KRSpriteOgl : public KRSprite {
public:
    ~KRSpriteOgl() override { Release(); }
    // Takes the image and makes its texture in the current context; other contexts get theirs
    // at their first draw.
    long Create(const KRImage* image) override;
    long Draw(int x, int y) override;
    void Release() override;
    bool IsCreated() const override { return m_image != nullptr; }
    // The texture in the current context (0 when it has none yet).
    unsigned texture() const { return m_texture.current(); }

private:
    bool makeTexture();

    const KRImage* m_image = nullptr;
    OglNamePerContext m_texture;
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
    // The font's texture in the current context, made from its atlas at its first use there.
    unsigned textureOf(const KRFontAtlas& font);
    // A text measured (not drawn): what its glyphs add to the canvas, taken from the last measure
    // of the same text laid out alike when there is one.
    long measureText(int x, int y, int size, const char* text, int fontId, uint32_t colour, int width, int height,
                     int* lines, int* xEnd, int* yEnd, int indent);

    // The outcome of one measured text and everything its layout depends on.
    struct Measured {
        std::string text;
        const KRFontAtlas* font = nullptr;
        int x = 0, y = 0, size = 0, width = 0, height = 0, indent = 0;
        uint32_t colour = 0;
        bool wrap = false, floorOn = false;
        int floor = 0;
        uint32_t clip[4] = {0, 0, 0, 0};
        float scale = 1.0f;
        // What it gave: the layout's answers, the boxes of its glyphs as drawn and a digest of them.
        long result = 0;
        int lines = 0, xEnd = 0, yEnd = 0;
        OglCoverBoxes covered {};
        unsigned long long digest = 0;
    };
    // The last few texts measured (the indicator measures one or two on every frame).
    static constexpr int kMeasuredKept = 4;
    Measured m_measured[kMeasuredKept];
    int m_nextMeasured = 0;

    ClientSize m_window;
    // Beside m_fonts, in its order.
    std::vector<std::unique_ptr<OglNamePerContext>> m_textures;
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

// What a state guard saves: everything the HUD's drawing and uploads could change, or only what
// one quad of a texture already made changes (on unit 0, with no upload under the guard).
enum class OglGuardScope { Hud, OneQuad };

// Saves the game's state, sets the HUD's (a unit-cube projection, texturing and blending on,
// depth and the programmable stages off), and gives the game's back when it goes.
class COglStateGuard {
public:
    COglStateGuard(const OglCaps& caps, bool useDisplayList, unsigned stateList,
                   OglGuardScope scope = OglGuardScope::Hud);
    ~COglStateGuard();
    COglStateGuard(const COglStateGuard&) = delete;
    COglStateGuard& operator=(const COglStateGuard&) = delete;

    // Records the enables and disables of the HUD into a new display list; 0 when none can be had.
    static unsigned BuildStateList();

private:
    void saveCore();
    void restoreCore();
    void saveQuad();
    void restoreQuad();

    OglCaps m_caps;
    OglGuardScope m_scope;
    bool m_coreReady = false;
    struct CoreState {
        int program = 0, vertexArray = 0, activeTexture = 0, texture = 0, sampler = 0;
        int blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0, blendEqRgb = 0, blendEqAlpha = 0;
        unsigned char blend = 0, depth = 0, cull = 0, scissor = 0, stencil = 0;
        int viewport[4] = {0, 0, 0, 0};
        int polygonMode[2] = {0, 0};
        int drawBuffer = 0;
        // OpenGL ES: attribute 0 and the array buffer binding, which the HUD's corners take.
        int arrayBuffer = 0, attribEnabled = 0, attribSize = 4, attribType = 0, attribNormalized = 0, attribStride = 0,
            attribBuffer = 0;
        void* attribPointer = nullptr;
        int unpackAlignment = 4, unpackRowLength = 0, unpackSkipRows = 0, unpackSkipPixels = 0;
        float clearColour[4] = {0, 0, 0, 0};
    } m_core;
    int m_saved[4] = {0, 0, 0, 0};
    int m_program = 0;
    int m_unpackBuffer = 0;
    int m_drawFramebuffer = 0;
    // One quad on a compatibility context: what the attribute stack does not hold.
    int m_matrixMode = 0, m_activeUnit = 0, m_texture0 = 0, m_env0 = 0;
    std::unique_ptr<COglTextureUnitState> m_units;
};

// A picture the HUD shows on every frame whose content seldom changes (the indicator): drawn
// into a texture of its own in each context, drawn again only when what it shows changed, and
// put in the window with a quad on each box of it that holds something, nothing else of it
// touched: the renderer shades only those pixels.
class OglCachedPicture {
public:
    OglCachedPicture() = default;
    OglCachedPicture(const OglCachedPicture&) = delete;
    OglCachedPicture& operator=(const OglCachedPicture&) = delete;

    // paint draws the picture with the widgets, in the window's coordinates. It is called on
    // every frame with its drawing only measured (what it shows, and where), and again into the
    // texture when that changed. Without framebuffer objects it is drawn in the window itself.
    void show(const OglCaps& caps, int clientWidth, int clientHeight, const std::function<void()>& paint);
    // Gives back the texture of every context.
    void release();
    // The times the picture was drawn into a texture.
    int paints() const { return m_paints; }
    // The current context's texture (0 when it has none).
    unsigned texture() const { return m_texture.current(); }

private:
    struct Made {
        unsigned texture = 0; // the name it was drawn into
        unsigned long long digest = 0;
        int x = 0, y = 0, width = 0, height = 0; // its box in the window, y up
        OglCoverBoxes covered; // what of that box the drawing covers, in the window
    };
    // The picture's texture on each box of made that holds something.
    void drawCovered(const OglCaps& caps, const Made& made) const;
    // Draws the picture into the current context's texture; false when it cannot be.
    bool paintTexture(const OglCaps& caps, Made& made, const std::function<void()>& paint);

    OglNamePerContext m_texture;
    Made m_made[kHudContexts];
    int m_paints = 0;
};

// While one lives, what the HUD draws on this thread is drawn at that scale about the window's
// lower-left corner (sprites and glyphs alike, measured so too): the HUD laid out in a client
// area of the window's size divided by the scale fills the window.
class HudScale {
public:
    explicit HudScale(float scale);
    ~HudScale();
    HudScale(const HudScale&) = delete;
    HudScale& operator=(const HudScale&) = delete;

private:
    float m_before;
};

// Clicks in the window's y-down pixels onto panels placed in OpenGL's y-up window coordinates,
// of a HUD drawn at a scale (clientHeight: the height it is laid out in).
class GuiManagerOgl : public GuiManager {
public:
    explicit GuiManagerOgl(std::function<int()> clientHeight) : m_clientHeight(std::move(clientHeight)) {}
    ~GuiManagerOgl() override { ClearWidgets(); }
    bool OnClick(int x, int y) override;
    void setScale(float scale) { m_scale = scale > 0 ? scale : 1.0f; }

private:
    std::function<int()> m_clientHeight;
    float m_scale = 1.0f;
};
