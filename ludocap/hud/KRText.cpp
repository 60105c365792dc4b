#include "ludocap/hud/KRText.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// FreeType's library and face, given back on every path.
struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FreeTypeFace()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

struct Cell {
    uint32_t x, y, cx;
};

// Where each glyph cell goes in a square atlas of the given size; false when the cells run
// past its bottom.
bool placeCells(const uint32_t (&advance)[KRFontAtlas::kGlyphCount], uint32_t cy, uint32_t size,
                Cell (&cells)[KRFontAtlas::kGlyphCount])
{
    const uint32_t s = KRFontAtlas::kSpacing;
    uint32_t x = s, y = s;
    for (int i = 0; i < KRFontAtlas::kGlyphCount; ++i) {
        const uint32_t cx = advance[i];
        if (x + cx + s >= size) {
            y += cy + s;
            x = s;
        }
        if (y + cy > size || x + cx > size)
            return false;
        cells[i] = {x, y, cx};
        x += cx + s;
        if (x >= size + s) {
            y += cy + s;
            x = s;
        }
    }
    return true;
}

} // namespace

uint32_t KRFontAtlas::AtlasSizeFor(uint32_t size)
{
    return size < 20 ? 256 : size < 30 ? 512 : 1024;
}

std::string KRFontAtlas::FontFileFor(const std::string& face, bool bold)
{
    static const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    static const std::string liberation = "/usr/share/fonts/truetype/liberation2/";
    static const std::string dseg = "/usr/share/fonts/truetype/dseg/";
    const std::string name = lower(face);
    std::vector<std::string> candidates;
    if (name == "verdana" || name == "tahoma")
        candidates = {dejavu + (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf")};
    else if (name == "arial")
        candidates = {liberation + (bold ? "LiberationSans-Bold.ttf" : "LiberationSans-Regular.ttf")};
    else if (name == "digital" || name == "digital-7" || name == "dseg7")
        candidates = {dseg + (bold ? "DSEG7Classic-Bold.ttf" : "DSEG7Classic-Regular.ttf")};
    else if (name == "myriad pro")
        candidates = {dejavu + (bold ? "DejaVuSansCondensed-Bold.ttf" : "DejaVuSansCondensed.ttf")};
    candidates.push_back(dejavu + (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"));
    for (const std::string& path : candidates)
        if (exists(path))
            return path;
    return {};
}

bool KRFontAtlas::Build(uint32_t size, const std::string& faceName, bool bold)
{
    if (size == 0 || size > 512)
        return false;
    const std::string path = FontFileFor(faceName, bold);
    if (path.empty())
        return false;
    FreeTypeFace ft;
    if (FT_Init_FreeType(&ft.library) != 0 || FT_New_Face(ft.library, path.c_str(), 0, &ft.face) != 0)
        return false;
    // The em height in pixels of a point size on a 96-dpi screen.
    const FT_UInt emPixels = (size * 96 + 36) / 72;
    if (FT_Set_Pixel_Sizes(ft.face, 0, emPixels) != 0)
        return false;
    const uint32_t cy = static_cast<uint32_t>(std::max<FT_Pos>(1, (ft.face->size->metrics.height + 32) >> 6));
    const int ascender = static_cast<int>((ft.face->size->metrics.ascender + 32) >> 6);
    uint32_t advance[kGlyphCount] = {};
    for (int i = 0; i < kGlyphCount; ++i) {
        if (FT_Load_Char(ft.face, static_cast<FT_ULong>(kFirstCode + i), FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0)
            continue;
        advance[i] = static_cast<uint32_t>(std::max<FT_Pos>(0, (ft.face->glyph->advance.x + 32) >> 6));
    }
    uint32_t side = AtlasSizeFor(size);
    Cell cells[kGlyphCount];
    while (!placeCells(advance, cy, side, cells)) {
        if (side >= kLargestAtlas)
            return false;
        side *= 2;
    }
    std::vector<uint32_t> image(static_cast<std::size_t>(side) * side, 0u);
    KRGlyph built[kGlyphCount];
    for (int i = 0; i < kGlyphCount; ++i) {
        const Cell& cell = cells[i];
        const double W = side, H = side;
        KRGlyph& g = built[i];
        g.uv[0][0] = cell.x / W, g.uv[0][1] = cell.y / H;
        g.uv[1][0] = (cell.x + cell.cx) / W, g.uv[1][1] = cell.y / H;
        g.uv[2][0] = (cell.x + cell.cx) / W, g.uv[2][1] = (cell.y + cy) / H;
        g.uv[3][0] = cell.x / W, g.uv[3][1] = (cell.y + cy) / H;
        g.width = cell.cx;
        g.height = cy;
        if (FT_Load_Char(ft.face, static_cast<FT_ULong>(kFirstCode + i), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
            continue;
        const FT_Bitmap& bitmap = ft.face->glyph->bitmap;
        const int left = static_cast<int>(cell.x) + ft.face->glyph->bitmap_left;
        const int top = static_cast<int>(cell.y) + ascender - ft.face->glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int ty = top + static_cast<int>(row);
            if (ty < static_cast<int>(cell.y) || ty >= static_cast<int>(cell.y + cy))
                continue;
            const unsigned char* line = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int tx = left + static_cast<int>(column);
                if (tx < 0 || tx >= static_cast<int>(side))
                    continue;
                const bool on = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (line[column / 8] & (0x80 >> (column % 8))) != 0
                                                                        : line[column] >= 128;
                // White glyph texels, opaque; the rest stays transparent.
                if (on)
                    image[static_cast<std::size_t>(ty) * side + static_cast<std::size_t>(tx)] = 0xFFFFFFFFu;
            }
        }
    }
    pixels = std::move(image);
    std::memcpy(glyphs, built, sizeof glyphs);
    lineHeight = cy;
    atlasWidth = atlasHeight = side;
    nominalSize = size;
    return true;
}

const KRGlyph& KRFontAtlas::glyph(unsigned char c) const
{
    if (c < kFirstCode || c >= kEndCode)
        c = kSubstitute;
    return glyphs[c - kFirstCode];
}

int KRText::AdoptFont(std::unique_ptr<KRFontAtlas> atlas)
{
    atlas->id = static_cast<int32_t>(++m_fontCounter);
    m_fonts.push_back(std::move(atlas));
    return m_fonts.back()->id;
}

const KRFontAtlas* KRText::font(int fontId) const
{
    for (const auto& f : m_fonts)
        if (f->id == fontId)
            return f.get();
    return nullptr;
}

void KRText::dropFonts()
{
    m_fonts.clear();
    m_fontCounter = 0;
}

KRText::Metrics KRText::MetricsOf(const KRFontAtlas& f, int size)
{
    const float scale = static_cast<float>(static_cast<double>(size) / static_cast<double>(f.nominalSize));
    const float line = static_cast<float>(f.lineHeight * scale + 0.5f);
    return {scale, static_cast<int>(line)};
}

int KRText::ScaledWidth(const KRGlyph& g, float scale)
{
    return static_cast<int>(static_cast<float>(g.width) * scale);
}

int KRText::ScaledHeight(const KRGlyph& g, float scale)
{
    return static_cast<int>(static_cast<float>(g.height) * scale + 0.5f);
}

uint32_t KRText::GetTextWidth(const char* text, int fontId, int size)
{
    const KRFontAtlas* f = font(fontId);
    if (!text || !*text || !f)
        return 0;
    const float scale = MetricsOf(*f, size).scale;
    uint32_t width = 0;
    for (const char* c = text; *c; ++c)
        width += static_cast<uint32_t>(ScaledWidth(f->glyph(static_cast<unsigned char>(*c)), scale));
    return width;
}

uint32_t KRText::CountLines(const char* text, int fontId, int size, int left, int, int width, int)
{
    const KRFontAtlas* f = font(fontId);
    if (!text || !*text || !f)
        return 0;
    const float scale = MetricsOf(*f, size).scale;
    const std::size_t n = std::strlen(text);
    uint32_t lines = 1;
    int64_t px = left;
    for (std::size_t i = 0; i < n; ++i) {
        px += ScaledWidth(f->glyph(static_cast<unsigned char>(text[i])), scale);
        if (px >= static_cast<int64_t>(left) + width && i < n - 1) {
            px = left;
            ++lines;
        }
    }
    return lines;
}

long KRText::GetLineHeight(int fontId, int size, int& height)
{
    const KRFontAtlas* f = font(fontId);
    if (!f)
        return KR_E_FAIL;
    height = MetricsOf(*f, size).lineHeight;
    return KR_OK;
}

long KRText::FitTail(const char* text, std::string& tail, int width, int size, int fontId)
{
    const KRFontAtlas* f = font(fontId);
    if (!text || !*text || !f)
        return KR_E_FAIL;
    const float scale = MetricsOf(*f, size).scale;
    const std::size_t n = std::strlen(text);
    int64_t sum = 0;
    std::size_t start = n;
    while (start > 0) {
        sum += ScaledWidth(f->glyph(static_cast<unsigned char>(text[start - 1])), scale);
        if (sum >= width)
            break;
        --start;
    }
    tail.assign(text + start, n - start);
    return KR_OK;
}

long KRText::LayoutUp(int x, int y, int size, const char* text, int fontId, int clientWidth, int clientHeight,
                      int* lines, int* xEnd, int* yEnd, int indent, const std::function<void(const KRGlyphQuad&)>& draw)
{
    if (!text || !*text)
        return KR_E_FAIL;
    const KRFontAtlas* f = font(fontId);
    if (!f)
        return KR_E_FAIL;
    if (lines)
        *lines = 1;
    const Metrics m = MetricsOf(*f, size);
    uint32_t R = static_cast<uint32_t>(clientWidth), B = static_cast<uint32_t>(clientHeight);
    if (m_clip[2] != 0) {
        R = static_cast<uint32_t>(x) + m_clip[2];
        if (m_clip[0] != 0)
            R = m_clip[0] + m_clip[2];
    }
    if (m_clip[3] != 0)
        B = m_clip[1] + m_clip[3];
    const std::size_t n = std::strlen(text);
    int px = x, py = y, yb = y;
    for (std::size_t i = 0; i < n; ++i) {
        const KRGlyph& g = f->glyph(static_cast<unsigned char>(text[i]));
        const int w = ScaledWidth(g, m.scale), h = ScaledHeight(g, m.scale);
        yb = py - h;
        // A bottom below the window's bottom edge is a huge unsigned number: it stops too.
        if (static_cast<uint32_t>(yb + m.lineHeight) >= B || static_cast<uint32_t>(yb) >= B)
            break;
        if (m_wrap && indent != 0 && i == 0) {
            px += indent;
            if (xEnd)
                *xEnd = px;
        }
        draw(KRGlyphQuad {&g, px, yb, w, h});
        px += w;
        if (xEnd)
            *xEnd = px;
        if (static_cast<uint32_t>(px) >= R && i < n - 1) {
            if (!m_wrap)
                break;
            px = x;
            if (xEnd)
                *xEnd = x;
            py -= m.lineHeight;
            yb -= m.lineHeight;
            if (lines)
                ++*lines;
        }
    }
    if (yEnd)
        *yEnd = yb;
    return KR_OK;
}

long KRText::LayoutDown(int x, int y, int size, const char* text, int fontId, int clientWidth, int clientHeight,
                        int* lines, int* xEnd, int* yEnd, int indent, const std::function<void(const KRGlyphQuad&)>& draw)
{
    // The layout works with y up: the text's top at y down is clientHeight - y up. A clip box's
    // height (counted y down) would bound the layout's y up from the bottom edge, and no text in
    // the upper part of the screen would be drawn: the text stops at the screen's edges, as the
    // OpenGL HUD's wrapped text does.
    const uint32_t clipHeight = m_clip[3];
    m_clip[3] = 0;
    const long laid = LayoutUp(x, clientHeight - y, size, text, fontId, clientWidth, clientHeight, lines, xEnd, yEnd, indent,
                               [&](const KRGlyphQuad& q) {
                                   KRGlyphQuad down = q;
                                   down.y = clientHeight - q.y - q.height;
                                   draw(down);
                               });
    m_clip[3] = clipHeight;
    if (yEnd)
        *yEnd = clientHeight - *yEnd;
    return laid;
}
