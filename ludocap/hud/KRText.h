#pragma once
// The HUD's text renderers: one per graphics back end, each owning a few fonts rasterised once
// into a glyph atlas (FreeType, from the fonts the system's font packages install), measuring
// text for the widgets and drawing it one quad per glyph. What is shared by every graphics
// API lives here: the atlas, the metrics, line counting, fitting and the glyph layout.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Results of the HUD's load and draw operations (negative is failure).
enum KRResult : long {
    KR_OK = 0,
    KR_E_FAIL = static_cast<long>(static_cast<int32_t>(0x80004005u)),
    KR_E_POINTER = static_cast<long>(static_cast<int32_t>(0x80004003u)),
    KR_E_INVALIDARG = static_cast<long>(static_cast<int32_t>(0x80070057u)),
};
inline bool KRFailed(long result) { return result < 0; }

struct KRGlyph {
    // Texture coordinates of the cell's corners: top-left, top-right, bottom-right, bottom-left.
    double uv[4][2] = {};
    uint32_t width = 0;  // advance at the nominal size
    uint32_t height = 0; // cell height at the nominal size
};

class KRFontAtlas {
public:
    // The characters an atlas holds: ASCII 32..127 first (a glyph's index is its code - 32), then
    // Latin-1's letters and signs, the Cyrillic block and the typographic dashes, quotes and
    // ellipsis, each where the face has it.
    static constexpr int kFirstCode = 32;
    static constexpr int kEndCode = 128;
    static constexpr int kAsciiCount = kEndCode - kFirstCode;
    static constexpr int kSpacing = 3;
    static constexpr uint32_t kLargestAtlas = 4096;
    // Every character without a glyph of its own (control characters, characters the atlas
    // does not hold, malformed UTF-8) is measured and drawn as this one.
    static constexpr unsigned char kSubstitute = '?';

    // The starting width of the atlas of a nominal size: 256 up to 19, 512 up to 29, else
    // 1024; it starts as tall as it is wide.
    static uint32_t AtlasSizeFor(uint32_t size);
    // The font file that stands for a face name the HUD asks for (verdana, tahoma, arial,
    // the digital-clock face, Myriad Pro); empty when no installed file fits.
    static std::string FontFileFor(const std::string& face, bool bold);
    // The characters past ASCII an atlas holds where its face has them, in ascending order.
    static const std::vector<char32_t>& ExtraCodes();

    // Rasterises the characters of the face at the nominal size into a white-on-transparent
    // atlas; an atlas whose cells would run past its bottom is made twice as tall (up to
    // kLargestAtlas), then twice as wide. False (and the atlas unchanged) when the font cannot
    // be loaded.
    bool Build(uint32_t size, const std::string& face, bool bold);
    // The glyph of a character, the substitute's for a character without one.
    const KRGlyph& glyph(char32_t c) const;
    // Whether the atlas holds a glyph of its own for the character.
    bool holds(char32_t c) const;

    std::vector<uint32_t> pixels; // ARGB, rows top-down, atlasWidth a row
    uint32_t lineHeight = 0;
    // ASCII's glyphs, then those of codes (the extra characters the face has), in its order.
    std::vector<KRGlyph> glyphs = std::vector<KRGlyph>(kAsciiCount);
    std::vector<char32_t> codes;
    unsigned texture = 0; // the graphics API's texture name, 0 when none
    int32_t id = -1;
    uint32_t atlasWidth = 256;
    uint32_t atlasHeight = 256;
    uint32_t nominalSize = 15;
};

// The per-glyph placement the layout hands to a renderer: the glyph, its lower-left corner
// in window coordinates (y up) and its scaled size.
struct KRGlyphQuad {
    const KRGlyph* glyph;
    int x;
    int y;
    int width;
    int height;
};

// One line of a text as the layout placed it: the box of the glyphs it drew there, in the
// layout's coordinates (LayoutUp: y up, top > bottom; LayoutDown: y down, top < bottom).
struct KRTextBox {
    std::string text; // the whole text
    int font = 0;
    int size = 0;
    int line = 0; // of a wrapped text, 0 first
    int left = 0, top = 0, right = 0, bottom = 0;
};

class KRText {
public:
    KRText() = default;
    virtual ~KRText() = default;
    KRText(const KRText&) = delete;
    KRText& operator=(const KRText&) = delete;

    virtual bool CanAutoGenMipmaps() = 0;                                         // 0
    virtual void ReleaseDeviceObjects(int& objectCount) = 0;                      // 1
    virtual long DrawText(int x, int y, int size, const char* text, int fontId, uint32_t colour, int* lines,
                          int* xEnd, int* yEnd, int indent) = 0;                   // 2
    bool IsCreated() const { return m_created; }                                  // 3
    virtual uint32_t GetTextWidth(const char* text, int fontId, int size);        // 4
    virtual uint32_t CountLines(const char* text, int fontId, int size, int left, int top, int width,
                                int height);                                      // 5
    virtual long AddFont(int& id, int size, const char* face, int& objectCount, bool bold) = 0; // 6
    virtual long GetLineHeight(int fontId, int size, int& height);                // 7
    virtual long FitTail(const char* text, std::string& tail, int width, int size, int fontId); // 8

    void SetClipRect(uint32_t left, uint32_t top, uint32_t width, uint32_t height)
    {
        m_clip[0] = left, m_clip[1] = top, m_clip[2] = width, m_clip[3] = height;
    }
    void EnableWrap(bool on) { m_wrap = on; }
    // The lowest a glyph may reach while on, in the coordinates of the layout asked (LayoutUp:
    // no glyph bottom below y; LayoutDown: none below y counted downwards): the lines of a
    // wrapped text that would pass it are not drawn.
    void SetFloor(bool on, int y = 0)
    {
        m_floorOn = on;
        m_floor = y;
    }
    // The text as it fits room pixels: at the size asked when it fits, else at the largest
    // size down to minSize at which it does, else at minSize cut to fit with an ellipsis
    // ("..." where the font has no ellipsis of its own); size is the size to draw it at. A room
    // of 0 or less, or an unknown font, leaves the text and the size as they are.
    std::string FitWidth(const char* text, int fontId, int& size, int room, int minSize);
    bool wrap() const { return m_wrap; }
    const uint32_t* clipRect() const { return m_clip; }

    // While table is set, every line of a text the layout draws glyphs on is appended to it with
    // its box (null: none kept).
    void RecordLayout(std::vector<KRTextBox>* table) { m_layoutTable = table; }

    // Appends an atlas already built and gives it the next id of this renderer; the id.
    int AdoptFont(std::unique_ptr<KRFontAtlas> atlas);
    const KRFontAtlas* font(int fontId) const;
    std::size_t fontCount() const { return m_fonts.size(); }

    // Scale, scaled line height and scaled glyph width and height of a font at a size.
    struct Metrics {
        float scale;
        int lineHeight;
    };
    static Metrics MetricsOf(const KRFontAtlas& font, int size);
    static int ScaledWidth(const KRGlyph& g, float scale);
    static int ScaledHeight(const KRGlyph& g, float scale);

    // The layout of a text drawn with its first line's top at (x, y) in window coordinates
    // (y up, lines going down) inside a client area of width × height, with this renderer's
    // wrap flag and clip box; each glyph that is drawn goes to draw. Outputs as DrawText's.
    long LayoutUp(int x, int y, int size, const char* text, int fontId, int clientWidth, int clientHeight,
                  int* lines, int* xEnd, int* yEnd, int indent, const std::function<void(const KRGlyphQuad&)>& draw);
    // The same layout for an API whose y grows downwards: (x, y), the glyphs' corners (their
    // top-left) and yEnd count from the client area's top.
    long LayoutDown(int x, int y, int size, const char* text, int fontId, int clientWidth, int clientHeight,
                    int* lines, int* xEnd, int* yEnd, int indent, const std::function<void(const KRGlyphQuad&)>& draw);

protected:
    void dropFonts();

    int m_autoMip = 0;
    bool m_created = false;
    bool m_wrap = false;
    bool m_floorOn = false;
    int m_floor = 0;
    uint32_t m_clip[4] = {0, 0, 0, 0};
    std::vector<std::unique_ptr<KRFontAtlas>> m_fonts;
    // Each renderer counts its own fonts: releasing one renderer restarts only its ids.
    uint32_t m_fontCounter = 0;
    std::vector<KRTextBox>* m_layoutTable = nullptr;
};

// A renderer whose fonts each become one texture view of its graphics API, found by font id
// (the Direct3D 10 and 11 ones). View is the API's reference-counted view interface.
template <class View> class KRTextViews : public KRText {
protected:
    // Builds the atlas of the face at the size and has make(atlas, &view) turn it into a view;
    // on success the font gets the next id and counts as one object.
    template <class Make> long addViewFont(int& id, int size, const char* face, int& objectCount, bool bold, Make make)
    {
        if (size <= 0 || !face)
            return KR_E_FAIL;
        auto atlas = std::make_unique<KRFontAtlas>();
        if (!atlas->Build(static_cast<uint32_t>(size), face, bold))
            return KR_E_FAIL;
        View* view = nullptr;
        if (!make(*atlas, &view) || !view)
            return KR_E_FAIL;
        id = AdoptFont(std::move(atlas));
        if (m_views.size() <= static_cast<std::size_t>(id))
            m_views.resize(static_cast<std::size_t>(id) + 1, nullptr);
        m_views[static_cast<std::size_t>(id)] = view;
        ++objectCount;
        return KR_OK;
    }
    // Gives back every font's view and forgets the fonts.
    void releaseViews(int& objectCount)
    {
        for (View*& view : m_views)
            if (view) {
                view->Release();
                view = nullptr;
                --objectCount;
            }
        m_views.clear();
        dropFonts();
    }
    View* viewOf(int fontId) const
    {
        return fontId >= 0 && static_cast<std::size_t>(fontId) < m_views.size() ? m_views[static_cast<std::size_t>(fontId)]
                                                                                : nullptr;
    }

private:
    std::vector<View*> m_views;
};
