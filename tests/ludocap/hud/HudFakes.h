#pragma once
// Stand-ins for a graphics API under the HUD toolkit: sprites that record where they are
// drawn, and a text renderer with made-up fonts of fixed glyph sizes that records its draws.
#include "ludocap/hud/KRWidget.h"

#include <memory>
#include <string>
#include <vector>

namespace hudtest {

struct SpriteDraw {
    const KRImage* image;
    int x, y;
};

struct DrawLog {
    std::vector<SpriteDraw> sprites;
};

class FakeSprite : public KRSprite {
public:
    explicit FakeSprite(DrawLog* log) : m_log(log) {}
    long Draw(int x, int y) override
    {
        if (!m_image)
            return KR_E_FAIL;
        if (m_log)
            m_log->sprites.push_back({m_image, x, y});
        return KR_OK;
    }
    void Release() override { m_image = nullptr; }
    bool IsCreated() const override { return m_image != nullptr; }
    long Create(const KRImage* image) override
    {
        if (!image)
            return KR_E_INVALIDARG;
        m_image = image;
        return KR_OK;
    }

private:
    DrawLog* m_log;
    const KRImage* m_image = nullptr;
};

// An API whose y grows downwards (ySign +1) or upwards (-1), with sprites that log.
inline KRApi fakeApi(DrawLog* log, int ySign = 1)
{
    KRApi api;
    api.ySign = ySign;
    if (ySign < 0) {
        api.wrapBoxKeepsHeight = false;
        api.textBlockUsesOverride = false;
        api.statusTextDy = 2;
    }
    api.makeSprite = [log] { return std::make_unique<FakeSprite>(log); };
    return api;
}

struct TextDraw {
    int x, y, size;
    std::string text;
    int font;
    uint32_t colour;
    int indent;
    bool wrap;
    uint32_t clip[4];
};

// A made-up font: every glyph `width` wide and `height` high at nominal size `nominal`.
inline std::unique_ptr<KRFontAtlas> fixedFont(uint32_t width, uint32_t height, uint32_t nominal = 10)
{
    auto atlas = std::make_unique<KRFontAtlas>();
    for (KRGlyph& g : atlas->glyphs) {
        g.width = width;
        g.height = height;
    }
    atlas->lineHeight = height;
    atlas->nominalSize = nominal;
    return atlas;
}

class FakeText : public KRText {
public:
    FakeText() { m_created = true; }
    bool CanAutoGenMipmaps() override { return true; }
    void ReleaseDeviceObjects(int&) override
    {
        dropFonts();
        m_created = false;
    }
    long DrawText(int x, int y, int size, const char* text, int fontId, uint32_t colour, int* lines, int*, int*,
                  int indent) override
    {
        if (!text || !*text || !font(fontId))
            return KR_E_FAIL;
        if (lines)
            *lines = 1;
        TextDraw d {x, y, size, text, fontId, colour, indent, wrap(), {}};
        for (int i = 0; i < 4; ++i)
            d.clip[i] = clipRect()[i];
        draws.push_back(d);
        return KR_OK;
    }
    long AddFont(int& id, int, const char*, int&, bool) override
    {
        id = AdoptFont(fixedFont(6, 10));
        return KR_OK;
    }
    void setCreated(bool on) { m_created = on; }
    const TextDraw* find(const std::string& text) const
    {
        for (const TextDraw& d : draws)
            if (d.text == text)
                return &d;
        return nullptr;
    }
    std::vector<TextDraw> draws;
};

// A renderer of the HUD's real fonts (the atlases the agent builds from the system's font
// files) that lays its texts out as a y-down API does, in a client area of width × height,
// drawing nothing; what it lays out goes to the layout table it is given (RecordLayout).
class SystemFontText : public KRText {
public:
    SystemFontText(int width, int height) : m_width(width), m_height(height) { m_created = true; }
    void setClient(int width, int height) { m_width = width, m_height = height; }
    bool CanAutoGenMipmaps() override { return true; }
    void ReleaseDeviceObjects(int&) override { dropFonts(); }
    long DrawText(int x, int y, int size, const char* text, int fontId, uint32_t, int* lines, int* xEnd, int* yEnd,
                  int indent) override
    {
        return LayoutDown(x, y, size, text, fontId, m_width, m_height, lines, xEnd, yEnd, indent,
                          [](const KRGlyphQuad&) {});
    }
    long AddFont(int& id, int size, const char* face, int& objectCount, bool bold) override
    {
        auto atlas = std::make_unique<KRFontAtlas>();
        if (size <= 0 || !face || !atlas->Build(static_cast<uint32_t>(size), face, bold))
            return KR_E_FAIL;
        id = AdoptFont(std::move(atlas));
        ++objectCount;
        return KR_OK;
    }

private:
    int m_width, m_height;
};

// A picture of a given content size, for hit tests.
inline KRImage picture(uint32_t w, uint32_t h)
{
    return KRImage {w, h, w, h, nullptr};
}

} // namespace hudtest
