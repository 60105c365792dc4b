// Glyph atlases built from the system's fonts, font ids, measuring, and the layout of a text
// in a window whose y grows upwards: limits, wrapping, clipping and indent.
#include "tests/ludocap/hud/HudFakes.h"

#include "ludocap/core/Utf8.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace hudtest;

namespace {

struct Laid {
    std::vector<KRGlyphQuad> quads;
    int lines = -1, xEnd = -1, yEnd = -1;
    long result = 0;
};

class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { font = text.AdoptFont(fixedFont(30, 10)); }
    Laid lay(const char* s, int x, int y, int indent = 0, int clientW = 1000, int clientH = 600)
    {
        Laid out;
        out.result = text.LayoutUp(x, y, 10, s, font, clientW, clientH, &out.lines, &out.xEnd, &out.yEnd, indent,
                                   [&](const KRGlyphQuad& q) { out.quads.push_back(q); });
        return out;
    }
    FakeText text;
    int font = 0;
};

TEST_F(TextLayoutTest, RightLimitTable)
{
    struct Case {
        const char* what;
        uint32_t clipLeft, clipWidth;
        int x;
        int drawn;
        int xEnd;
    } cases[] = {
        {"no clip box: the window's width", 0, 0, 900, 4, 1020},
        {"clip width 100 from x 40", 0, 100, 40, 4, 160},
        {"clip left 30 and width 100, whatever x", 30, 100, 40, 3, 130},
        {"clip left 30 and width 100 from x 0", 30, 100, 0, 5, 150},
    };
    for (const Case& c : cases) {
        text.SetClipRect(c.clipLeft, 0, c.clipWidth, 0);
        const Laid l = lay("abcdefgh", c.x, 300);
        EXPECT_EQ(static_cast<int>(l.quads.size()), c.drawn) << c.what;
        EXPECT_EQ(l.xEnd, c.xEnd) << c.what << ": the glyph that reaches the limit is drawn whole";
        EXPECT_EQ(l.lines, 1) << c.what;
    }
}

TEST_F(TextLayoutTest, WrappingGoesDownOneLineAndTheLastCharacterNeverWraps)
{
    text.EnableWrap(true);
    text.SetClipRect(0, 0, 100, 0);
    Laid l = lay("abcdefg", 0, 300);
    ASSERT_EQ(l.quads.size(), 7u);
    EXPECT_EQ(l.lines, 2);
    EXPECT_EQ(l.quads[3].x, 90);
    EXPECT_EQ(l.quads[3].y, 290) << "glyph bottom = line top - height";
    EXPECT_EQ(l.quads[4].x, 0);
    EXPECT_EQ(l.quads[4].y, 280) << "one line lower";
    EXPECT_EQ(l.yEnd, 280);
    l = lay("abcd", 0, 300);
    EXPECT_EQ(l.lines, 1) << "the fourth glyph crosses the limit but is the last";
    EXPECT_EQ(text.CountLines("abcd", font, 10, 0, 0, 100, 0), 1u);
    EXPECT_EQ(text.CountLines("abcde", font, 10, 0, 0, 100, 0), 2u);
    EXPECT_EQ(text.CountLines("", font, 10, 0, 0, 100, 0), 0u);
    EXPECT_EQ(text.CountLines("a", font + 1, 10, 0, 0, 100, 0), 0u);
}

TEST_F(TextLayoutTest, TopAndBottomOfTheWindowStopTheDrawing)
{
    Laid l = lay("ab", 0, 600);
    EXPECT_TRUE(l.quads.empty()) << "a line reaching above the window's top";
    EXPECT_EQ(l.lines, 1);
    EXPECT_EQ(lay("ab", 0, 599).quads.size(), 2u);
    EXPECT_TRUE(lay("ab", 0, 5).quads.empty()) << "a glyph bottom below the window's bottom";
    text.EnableWrap(true);
    text.SetClipRect(0, 0, 60, 0);
    l = lay("abcdef", 0, 25);
    EXPECT_EQ(l.quads.size(), 4u) << "two lines fit above the bottom";
    EXPECT_EQ(l.lines, 3) << "the line that does not fit is counted though none of it is drawn";
}

TEST_F(TextLayoutTest, IndentMovesOnlyTheFirstGlyphAndOnlyWhileWrapping)
{
    Laid l = lay("ab", 10, 300, 50);
    EXPECT_EQ(l.quads[0].x, 10) << "no effect without wrapping";
    text.EnableWrap(true);
    text.SetClipRect(0, 0, 120, 0);
    l = lay("abcdef", 10, 300, 50);
    EXPECT_EQ(l.quads[0].x, 60);
    EXPECT_EQ(l.quads[1].x, 90);
    EXPECT_EQ(l.quads[3].x, 10) << "the continuation starts at x";
}

TEST_F(TextLayoutTest, EmptyTextAndMissingFontsFail)
{
    Laid l = lay("", 0, 300);
    EXPECT_EQ(l.result, KR_E_FAIL);
    std::string tail = "kept";
    EXPECT_EQ(text.FitTail("", tail, 100, 10, font), KR_E_FAIL);
    EXPECT_EQ(text.FitTail("abc", tail, 100, 10, font + 7), KR_E_FAIL);
    EXPECT_EQ(tail, "kept");
    EXPECT_EQ(text.GetTextWidth("", font, 10), 0u);
    int height = -1;
    EXPECT_EQ(text.GetLineHeight(font + 7, 10, height), KR_E_FAIL);
    EXPECT_EQ(height, -1);
}

TEST_F(TextLayoutTest, FitTailKeepsTheLongestSuffixBelowTheWidth)
{
    struct Case {
        int width;
        const char* tail;
    } cases[] = {{91, "cde"}, {90, "de"}, {30, ""}, {29, ""}, {1000, "abcde"}};
    for (const Case& c : cases) {
        std::string tail = "x";
        EXPECT_EQ(text.FitTail("abcde", tail, c.width, 10, font), KR_OK);
        EXPECT_EQ(tail, c.tail) << c.width;
    }
}

TEST_F(TextLayoutTest, ScaledMetrics)
{
    const int big = text.AdoptFont(fixedFont(15, 21, 15));
    int height = 0;
    ASSERT_EQ(text.GetLineHeight(big, 8, height), KR_OK);
    EXPECT_EQ(height, 11) << "21 × 8/15 + 0.5, truncated";
    EXPECT_EQ(text.GetTextWidth("abc", big, 8), 24u) << "each glyph truncated on its own: 3 × 8";
}

TEST(FontAtlasTest, StartingSizesAndGrowth)
{
    EXPECT_EQ(KRFontAtlas::AtlasSizeFor(19), 256u);
    EXPECT_EQ(KRFontAtlas::AtlasSizeFor(20), 512u);
    EXPECT_EQ(KRFontAtlas::AtlasSizeFor(29), 512u);
    EXPECT_EQ(KRFontAtlas::AtlasSizeFor(30), 1024u);
    for (const auto& [size, face] : std::vector<std::pair<uint32_t, const char*>> {
             {15, "verdana"}, {19, "verdana"}, {20, "arial"}, {28, "Myriad Pro"}, {30, "arial"}, {60, "arial"}}) {
        KRFontAtlas atlas;
        ASSERT_TRUE(atlas.Build(size, face, true)) << size;
        // It grows in height alone: every ASCII cell keeps the place it has in the starting width.
        EXPECT_EQ(atlas.atlasWidth, KRFontAtlas::AtlasSizeFor(size)) << size;
        EXPECT_GE(atlas.atlasHeight, atlas.atlasWidth) << size;
        EXPECT_EQ(atlas.pixels.size(), static_cast<std::size_t>(atlas.atlasWidth) * atlas.atlasHeight);
        EXPECT_EQ(atlas.nominalSize, size);
        EXPECT_GT(atlas.lineHeight, size) << "a 96-dpi line is taller than the point size";
        for (const KRGlyph& g : atlas.glyphs) {
            EXPECT_LE(g.uv[2][0], 1.0) << size << ": every cell inside the atlas";
            EXPECT_LE(g.uv[2][1], 1.0) << size << ": every cell inside the atlas";
        }
    }
    KRFontAtlas fits; // the digital-clock face has hardly a character past ASCII
    ASSERT_TRUE(fits.Build(15, "digital", true));
    EXPECT_EQ(fits.atlasWidth, 256u) << "a font that fits keeps its starting size";
    EXPECT_EQ(fits.atlasHeight, 256u) << "a font that fits keeps its starting size";
}

TEST(FontAtlasTest, GlyphTexelsAreOpaqueWhiteOnTransparent)
{
    KRFontAtlas atlas;
    ASSERT_TRUE(atlas.Build(15, "tahoma", true));
    auto opaque = [&](char c) {
        const KRGlyph& g = atlas.glyph(static_cast<unsigned char>(c));
        const int x0 = static_cast<int>(g.uv[0][0] * atlas.atlasWidth + 0.5);
        const int y0 = static_cast<int>(g.uv[0][1] * atlas.atlasHeight + 0.5);
        int count = 0;
        for (uint32_t y = 0; y < g.height; ++y)
            for (uint32_t x = 0; x < g.width; ++x) {
                const uint32_t v = atlas.pixels[(y0 + y) * atlas.atlasWidth + x0 + x];
                EXPECT_TRUE(v == 0 || v == 0xFFFFFFFFu);
                count += v != 0;
            }
        return count;
    };
    EXPECT_GT(opaque('A'), 20);
    EXPECT_EQ(opaque(' '), 0);
}

// The HUD's texts in another language: Latin-1's and Cyrillic letters have glyphs of their own,
// each drawn from its own cell, one quad a character however many bytes it takes.
TEST(FontAtlasTest, LettersPastAsciiHaveGlyphsOfTheirOwn)
{
    FakeText text;
    auto atlas = std::make_unique<KRFontAtlas>();
    ASSERT_TRUE(atlas->Build(15, "verdana", true));
    const KRFontAtlas& f = *atlas;
    const int id = text.AdoptFont(std::move(atlas));
    const KRGlyph* substitute = &f.glyph('?');
    for (char32_t c : {U'\u00E9', U'\u00FC', U'\u0401', U'\u042D', U'\u0436', U'\u044F', U'\u0451', U'\u2014', U'\u2026'}) {
        EXPECT_TRUE(f.holds(c)) << static_cast<uint32_t>(c);
        EXPECT_NE(&f.glyph(c), substitute) << static_cast<uint32_t>(c);
        EXPECT_GT(f.glyph(c).width, 0u) << static_cast<uint32_t>(c);
    }
    for (char32_t c : {U'\u4E2D', U'\U0001F600', ludocap::kReplacementCharacter})
        EXPECT_EQ(&f.glyph(c), substitute) << static_cast<uint32_t>(c) << ": not held, drawn as the substitute";
    const char* word = "\xD0\xAD\xD1\x84\xD0\xB8\xD1\x80"; // four Cyrillic letters in eight bytes
    std::vector<const KRGlyph*> drawn;
    text.LayoutUp(0, 300, 15, word, id, 1000, 600, nullptr, nullptr, nullptr, 0,
                  [&](const KRGlyphQuad& q) { drawn.push_back(q.glyph); });
    const std::vector<const KRGlyph*> letters = {&f.glyph(0x42D), &f.glyph(0x444), &f.glyph(0x438), &f.glyph(0x440)};
    EXPECT_EQ(drawn, letters);
    uint32_t width = 0;
    for (const KRGlyph* g : letters)
        width += g->width;
    EXPECT_EQ(text.GetTextWidth(word, id, 15), width);
    // The tail that fits starts at a character, never inside one.
    std::string tail;
    ASSERT_EQ(text.FitTail(word, tail, static_cast<int>(letters[2]->width + letters[3]->width + 1), 15, id), KR_OK);
    EXPECT_EQ(tail, "\xD0\xB8\xD1\x80");
}

TEST(FontAtlasTest, BytesWithoutAGlyphAreMeasuredAndDrawnAsTheSubstitute)
{
    FakeText text;
    auto atlas = std::make_unique<KRFontAtlas>();
    ASSERT_TRUE(atlas->Build(15, "verdana", true));
    const int id = text.AdoptFont(std::move(atlas));
    const uint32_t substitute = text.GetTextWidth("?", id, 15);
    ASSERT_GT(substitute, 0u);
    // Control characters, and malformed UTF-8 (a stray continuation byte, a Latin-1 byte, a byte
    // that starts nothing, a sequence cut short): one substitute each.
    for (const char* odd : {"\x80", "\xE9", "\xFF", "\x01", "\x1F", "\xD0", "\xE2\x80"})
        EXPECT_EQ(text.GetTextWidth(odd, id, 15), substitute) << static_cast<int>(static_cast<unsigned char>(odd[0]));
    std::vector<const KRGlyph*> drawn;
    text.LayoutUp(0, 300, 15, "a\xE9\x01", id, 1000, 600, nullptr, nullptr, nullptr, 0,
                  [&](const KRGlyphQuad& q) { drawn.push_back(q.glyph); });
    ASSERT_EQ(drawn.size(), 3u) << "each glyph once";
    EXPECT_EQ(drawn[1], &text.font(id)->glyph('?'));
    EXPECT_EQ(drawn[2], &text.font(id)->glyph('?'));
}

TEST(FontAtlasTest, UnknownFacesFallBackAndNoFileFails)
{
    EXPECT_FALSE(KRFontAtlas::FontFileFor("no such face", false).empty()) << "the fallback face";
    KRFontAtlas atlas;
    EXPECT_FALSE(atlas.Build(0, "verdana", false));
    EXPECT_EQ(atlas.id, -1);
}

TEST(FontIdsTest, EachRendererCountsItsOwnFonts)
{
    FakeText a, b;
    int id = 0, objects = 0;
    for (int i = 0; i < 3; ++i)
        a.AddFont(id, 10, "verdana", objects, false);
    EXPECT_EQ(id, 3);
    b.AddFont(id, 10, "verdana", objects, false);
    b.AddFont(id, 10, "verdana", objects, false);
    EXPECT_EQ(id, 2);
    a.ReleaseDeviceObjects(objects);
    for (int i = 1; i <= 6; ++i) {
        a.AddFont(id, 10, "verdana", objects, false);
        EXPECT_EQ(id, i) << "ids restart after a release";
    }
    b.AddFont(id, 10, "verdana", objects, false);
    EXPECT_EQ(id, 3) << "another renderer's release does not restart this one";
}

} // namespace
