#include "ludocap/hud/KRText.h"

#include "ludocap/core/Utf8.h"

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

// Where each glyph cell goes in an atlas of the given width and height, in order, a row after
// another; false when the cells run past its bottom.
bool placeCells(const std::vector<uint32_t>& advance, uint32_t cy, uint32_t width, uint32_t height,
                std::vector<Cell>& cells)
{
    const uint32_t s = KRFontAtlas::kSpacing;
    uint32_t x = s, y = s;
    cells.resize(advance.size());
    for (std::size_t i = 0; i < advance.size(); ++i) {
        const uint32_t cx = advance[i];
        if (x + cx + s >= width) {
            y += cy + s;
            x = s;
        }
        if (y + cy > height || x + cx > width)
            return false;
        cells[i] = {x, y, cx};
        x += cx + s;
        if (x >= width + s) {
            y += cy + s;
            x = s;
        }
    }
    return true;
}

std::vector<char32_t> extraCodes()
{
    std::vector<char32_t> codes;
    for (char32_t c = 0xA0; c <= 0xFF; ++c) // Latin-1's letters and signs
        codes.push_back(c);
    for (char32_t c = 0x400; c <= 0x45F; ++c) // Cyrillic: Russian's letters and those of its neighbours
        codes.push_back(c);
    for (char32_t c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E, 0x2026, 0x2116})
        codes.push_back(c);
    return codes;
}

// A text's characters (UTF-8, malformed parts read as the replacement character, which no
// atlas holds) with the byte each starts at.
struct TextChar {
    char32_t code;
    std::size_t start;
};

std::vector<TextChar> charsOf(const char* text)
{
    const std::string_view view(text);
    std::vector<TextChar> chars;
    chars.reserve(view.size());
    for (std::size_t at = 0; at < view.size();) {
        const std::size_t start = at;
        chars.push_back({ludocap::decodeUtf8(view, at), start});
    }
    return chars;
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

const std::vector<char32_t>& KRFontAtlas::ExtraCodes()
{
    static const std::vector<char32_t> codes = extraCodes();
    return codes;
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
    // ASCII always (a face without a letter gives what FreeType has for it), then the extra
    // characters the face has.
    std::vector<char32_t> all;
    for (int c = kFirstCode; c < kEndCode; ++c)
        all.push_back(static_cast<char32_t>(c));
    std::vector<char32_t> extra;
    for (char32_t c : ExtraCodes())
        if (FT_Get_Char_Index(ft.face, c) != 0) {
            extra.push_back(c);
            all.push_back(c);
        }
    std::vector<uint32_t> advance(all.size(), 0);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (FT_Load_Char(ft.face, static_cast<FT_ULong>(all[i]), FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0)
            continue;
        advance[i] = static_cast<uint32_t>(std::max<FT_Pos>(0, (ft.face->glyph->advance.x + 32) >> 6));
    }
    // The atlas grows in height: the width, and so the place of every ASCII cell, stays that of
    // the starting size (as an atlas of ASCII alone had it) until the height is the largest.
    uint32_t width = AtlasSizeFor(size), height = width;
    std::vector<Cell> cells;
    while (!placeCells(advance, cy, width, height, cells)) {
        if (height < kLargestAtlas)
            height *= 2;
        else if (width < kLargestAtlas)
            width *= 2;
        else
            return false;
    }
    std::vector<uint32_t> image(static_cast<std::size_t>(width) * height, 0u);
    std::vector<KRGlyph> built(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Cell& cell = cells[i];
        const double W = width, H = height;
        KRGlyph& g = built[i];
        g.uv[0][0] = cell.x / W, g.uv[0][1] = cell.y / H;
        g.uv[1][0] = (cell.x + cell.cx) / W, g.uv[1][1] = cell.y / H;
        g.uv[2][0] = (cell.x + cell.cx) / W, g.uv[2][1] = (cell.y + cy) / H;
        g.uv[3][0] = cell.x / W, g.uv[3][1] = (cell.y + cy) / H;
        g.width = cell.cx;
        g.height = cy;
        if (FT_Load_Char(ft.face, static_cast<FT_ULong>(all[i]), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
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
                if (tx < 0 || tx >= static_cast<int>(width))
                    continue;
                const bool on = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (line[column / 8] & (0x80 >> (column % 8))) != 0
                                                                        : line[column] >= 128;
                // White glyph texels, opaque; the rest stays transparent.
                if (on)
                    image[static_cast<std::size_t>(ty) * width + static_cast<std::size_t>(tx)] = 0xFFFFFFFFu;
            }
        }
    }
    pixels = std::move(image);
    glyphs = std::move(built);
    codes = std::move(extra);
    lineHeight = cy;
    atlasWidth = width;
    atlasHeight = height;
    nominalSize = size;
    return true;
}

bool KRFontAtlas::holds(char32_t c) const
{
    if (c >= kFirstCode && c < kEndCode)
        return true;
    return std::binary_search(codes.begin(), codes.end(), c);
}

const KRGlyph& KRFontAtlas::glyph(char32_t c) const
{
    if (c >= kFirstCode && c < kEndCode)
        return glyphs[c - kFirstCode];
    const auto at = std::lower_bound(codes.begin(), codes.end(), c);
    if (at != codes.end() && *at == c && glyphs.size() == kAsciiCount + codes.size())
        return glyphs[kAsciiCount + static_cast<std::size_t>(at - codes.begin())];
    return glyphs[kSubstitute - kFirstCode];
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
    for (const TextChar& c : charsOf(text))
        width += static_cast<uint32_t>(ScaledWidth(f->glyph(c.code), scale));
    return width;
}

uint32_t KRText::CountLines(const char* text, int fontId, int size, int left, int, int width, int)
{
    const KRFontAtlas* f = font(fontId);
    if (!text || !*text || !f)
        return 0;
    const float scale = MetricsOf(*f, size).scale;
    const std::vector<TextChar> chars = charsOf(text);
    const std::size_t n = chars.size();
    uint32_t lines = 1;
    int64_t px = left;
    for (std::size_t i = 0; i < n; ++i) {
        px += ScaledWidth(f->glyph(chars[i].code), scale);
        if (px >= static_cast<int64_t>(left) + width && i < n - 1) {
            px = left;
            ++lines;
        }
    }
    return lines;
}

std::string KRText::FitWidth(const char* text, int fontId, int& size, int room, int minSize)
{
    std::string fitted = text ? text : "";
    const KRFontAtlas* f = font(fontId);
    if (room <= 0 || !f || fitted.empty())
        return fitted;
    const int asked = size;
    minSize = std::max(1, std::min(minSize, asked));
    const auto width = [&](const std::string& t, int s) { return static_cast<int>(GetTextWidth(t.c_str(), fontId, s)); };
    const int full = width(fitted, asked);
    if (full <= room)
        return fitted;
    // Widths grow with the size about in proportion: from there, down until it fits.
    for (int s = std::min(asked - 1, std::max(minSize, asked * room / std::max(full, 1))); s >= minSize; --s)
        if (width(fitted, s) <= room) {
            size = s;
            return fitted;
        }
    size = minSize;
    const std::string ellipsis = f->holds(U'\u2026') ? "\u2026" : "...";
    const std::vector<TextChar> chars = charsOf(fitted.c_str());
    const auto head = [&](std::size_t k) { return fitted.substr(0, k < chars.size() ? chars[k].start : fitted.size()); };
    // The longest head that fits with the ellipsis after it (none when not even that does).
    std::size_t low = 0, high = chars.size();
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (width(head(mid) + ellipsis, minSize) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    return low > 0 ? head(low) + ellipsis : std::string();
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
    const std::vector<TextChar> chars = charsOf(text);
    int64_t sum = 0;
    std::size_t start = chars.size();
    while (start > 0) {
        sum += ScaledWidth(f->glyph(chars[start - 1].code), scale);
        if (sum >= width)
            break;
        --start;
    }
    // The tail starts at a character: never inside one.
    const std::size_t n = std::strlen(text);
    const std::size_t from = start < chars.size() ? chars[start].start : n;
    tail.assign(text + from, n - from);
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
    const std::vector<TextChar> chars = charsOf(text);
    const std::size_t n = chars.size();
    int px = x, py = y, yb = y;
    // The layout table's boxes, one a drawn line.
    KRTextBox box;
    bool drawn = false;
    int line = 0;
    const auto closeLine = [&] {
        if (!m_layoutTable || !drawn)
            return;
        box.text = text;
        box.font = fontId;
        box.size = size;
        box.line = line;
        m_layoutTable->push_back(std::move(box));
        box = KRTextBox {};
        drawn = false;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const KRGlyph& g = f->glyph(chars[i].code);
        const int w = ScaledWidth(g, m.scale), h = ScaledHeight(g, m.scale);
        yb = py - h;
        if (m_floorOn && yb < m_floor)
            break;
        // A bottom below the window's bottom edge is a huge unsigned number: it stops too.
        if (static_cast<uint32_t>(yb + m.lineHeight) >= B || static_cast<uint32_t>(yb) >= B)
            break;
        if (m_wrap && indent != 0 && i == 0) {
            px += indent;
            if (xEnd)
                *xEnd = px;
        }
        draw(KRGlyphQuad {&g, px, yb, w, h});
        if (m_layoutTable) {
            if (!drawn)
                box.left = px, box.right = px + w, box.bottom = yb, box.top = yb + h;
            box.left = std::min(box.left, px), box.right = std::max(box.right, px + w);
            box.bottom = std::min(box.bottom, yb), box.top = std::max(box.top, yb + h);
            drawn = true;
        }
        px += w;
        if (xEnd)
            *xEnd = px;
        if (static_cast<uint32_t>(px) >= R && i < n - 1) {
            if (!m_wrap)
                break;
            closeLine();
            ++line;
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
    closeLine();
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
    const std::size_t recorded = m_layoutTable ? m_layoutTable->size() : 0;
    const int floor = m_floor;
    m_floor = clientHeight - floor;
    m_clip[3] = 0;
    const long laid = LayoutUp(x, clientHeight - y, size, text, fontId, clientWidth, clientHeight, lines, xEnd, yEnd, indent,
                               [&](const KRGlyphQuad& q) {
                                   KRGlyphQuad down = q;
                                   down.y = clientHeight - q.y - q.height;
                                   draw(down);
                               });
    m_clip[3] = clipHeight;
    m_floor = floor;
    if (m_layoutTable)
        for (std::size_t i = recorded; i < m_layoutTable->size(); ++i) {
            KRTextBox& box = (*m_layoutTable)[i];
            box.top = clientHeight - box.top;
            box.bottom = clientHeight - box.bottom;
        }
    if (yEnd)
        *yEnd = clientHeight - *yEnd;
    return laid;
}
