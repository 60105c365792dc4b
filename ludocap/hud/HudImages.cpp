#include "ludocap/hud/HudImages.h"

#include <array>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Canvas {
    uint32_t tw, th, w, h;
    std::vector<uint32_t> px;

    Canvas(uint32_t textureW, uint32_t textureH, uint32_t contentW, uint32_t contentH)
        : tw(textureW), th(textureH), w(contentW), h(contentH), px(static_cast<std::size_t>(textureW) * textureH, 0u)
    {
    }
    void set(int x, int y, uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < static_cast<int>(w) && y < static_cast<int>(h))
            px[static_cast<std::size_t>(y) * tw + static_cast<std::size_t>(x)] = c;
    }
    void rect(int x0, int y0, int x1, int y1, uint32_t c)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y, c);
    }
    // A rectangle with rounded corners and a one-pixel frame.
    void panel(int x0, int y0, int x1, int y1, int radius, uint32_t fill, uint32_t frame)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const int cx = x < x0 + radius ? x0 + radius : (x >= x1 - radius ? x1 - radius - 1 : x);
                const int cy = y < y0 + radius ? y0 + radius : (y >= y1 - radius ? y1 - radius - 1 : y);
                const double d = std::hypot(x - cx, y - cy);
                if (d > radius)
                    continue;
                const bool edge = d > radius - 1.0 || x == x0 || y == y0 || x == x1 - 1 || y == y1 - 1;
                set(x, y, edge ? frame : fill);
            }
    }
    void disc(double cx, double cy, double r, uint32_t c)
    {
        for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
            for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x)
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r)
                    set(x, y, c);
    }
    void triangle(double ax, double ay, double bx, double by, double cx, double cy, uint32_t c)
    {
        auto side = [](double px, double py, double x0, double y0, double x1, double y1) {
            return (px - x1) * (y0 - y1) - (x0 - x1) * (py - y1);
        };
        for (int y = 0; y < static_cast<int>(h); ++y)
            for (int x = 0; x < static_cast<int>(w); ++x) {
                const double px0 = x + 0.5, py0 = y + 0.5;
                const double d1 = side(px0, py0, ax, ay, bx, by), d2 = side(px0, py0, bx, by, cx, cy),
                             d3 = side(px0, py0, cx, cy, ax, ay);
                const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
                if (!(neg && pos))
                    set(x, y, c);
            }
    }
    void line(double x0, double y0, double x1, double y1, double width, uint32_t c)
    {
        const int steps = static_cast<int>(std::hypot(x1 - x0, y1 - y0) * 2) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, c);
        }
    }
    // Text from the HUD's own font, its top-left at (x, y); centred horizontally when x < 0.
    void text(const char* s, int x, int y, uint32_t size, bool bold, uint32_t c)
    {
        KRFontAtlas atlas;
        if (!atlas.Build(size, "verdana", bold))
            return;
        int width = 0;
        for (const char* p = s; *p; ++p)
            width += static_cast<int>(atlas.glyph(static_cast<unsigned char>(*p)).width);
        int pen = x < 0 ? (static_cast<int>(w) - width) / 2 : x;
        for (const char* p = s; *p; ++p) {
            const KRGlyph& g = atlas.glyph(static_cast<unsigned char>(*p));
            const int gx = static_cast<int>(g.uv[0][0] * atlas.atlasWidth + 0.5);
            const int gy = static_cast<int>(g.uv[0][1] * atlas.atlasHeight + 0.5);
            for (uint32_t row = 0; row < g.height; ++row)
                for (uint32_t col = 0; col < g.width; ++col)
                    if (atlas.pixels[static_cast<std::size_t>(gy + row) * atlas.atlasWidth + gx + col])
                        set(pen + static_cast<int>(col), y + static_cast<int>(row), c);
            pen += static_cast<int>(g.width);
        }
    }
};

constexpr uint32_t kPanelFill = 0xD0161C24u, kPanelFrame = 0xFF5A6878u, kHeader = 0xFF1F5F9Fu;
constexpr uint32_t kImageWhite = 0xFFFFFFFFu, kImageRed = 0xFFE02020u, kImageGreen = 0xFF20C040u,
                   kImageYellow = 0xFFF0C020u;

Canvas logoPanel(uint32_t tw, uint32_t th, uint32_t w, uint32_t h, bool logo, bool live, int header = 30)
{
    Canvas c(tw, th, w, h);
    c.panel(0, 0, static_cast<int>(w), static_cast<int>(h), 6, kPanelFill, kPanelFrame);
    c.panel(0, 0, static_cast<int>(w), header, 6, kHeader, kPanelFrame);
    if (logo)
        c.text("STREVIX", 10, header / 2 - 8, 9, true, kImageWhite);
    if (live) {
        c.panel(static_cast<int>(w) - 50, 6, static_cast<int>(w) - 8, header - 6, 3, kImageRed, kImageRed);
        c.text("LIVE", static_cast<int>(w) - 46, 8, 6, true, kImageWhite);
    }
    return c;
}

Canvas warningIcon(uint32_t tw, uint32_t th, uint32_t w, uint32_t h)
{
    Canvas c(tw, th, w, h);
    c.triangle(w / 2.0, 0.5, 0.5, h - 0.5, w - 0.5, h - 0.5, kImageYellow);
    c.rect(static_cast<int>(w / 2) - 1, static_cast<int>(h * 0.35), static_cast<int>(w / 2) + 1,
           static_cast<int>(h * 0.7), 0xFF000000u);
    c.rect(static_cast<int>(w / 2) - 1, static_cast<int>(h * 0.78), static_cast<int>(w / 2) + 1,
           static_cast<int>(h * 0.9), 0xFF000000u);
    return c;
}

Canvas infoIcon(uint32_t colour)
{
    Canvas c(32, 32, 16, 17);
    c.disc(8, 8.5, 8, colour);
    c.rect(7, 7, 9, 14, 0xFF000000u);
    c.rect(7, 3, 9, 5, 0xFF000000u);
    return c;
}

Canvas tabButton(const char* label, bool selected)
{
    Canvas c(128, 32, 95, 25);
    c.panel(0, 0, 95, 25, 4, selected ? 0xFF2A6FB0u : 0xFF3A4450u, kPanelFrame);
    c.text(label, -1, 5, 7, true, kImageWhite);
    return c;
}

Canvas button(uint32_t tw, uint32_t th, uint32_t w, uint32_t h, const char* label)
{
    Canvas c(tw, th, w, h);
    c.panel(0, 0, static_cast<int>(w), static_cast<int>(h), 5, 0xFF2A6FB0u, 0xFF9FC8F0u);
    c.text(label, -1, static_cast<int>(h) / 2 - 7, 8, true, kImageWhite);
    return c;
}

Canvas caption(uint32_t tw, uint32_t th, uint32_t w, uint32_t h, const char* label)
{
    Canvas c(tw, th, w, h);
    c.text(label, 0, 0, h >= 12 ? 7 : 6, true, kImageWhite);
    return c;
}

Canvas dot(uint32_t size, uint32_t colour, double r)
{
    Canvas c(size, size, size, size);
    c.disc(size / 2.0, size / 2.0, r, colour);
    return c;
}

Canvas upButton(uint32_t colour)
{
    Canvas c(32, 32, 22, 22);
    c.disc(11, 11, 11, colour);
    c.triangle(11, 4, 4, 15, 18, 15, kImageWhite);
    return c;
}

std::vector<Canvas> paintAll()
{
    std::vector<Canvas> all;
    all.reserve(HudImageCount);
    all.push_back(logoPanel(512, 256, 279, 224, true, false));                  // 0
    all.push_back(logoPanel(512, 256, 280, 180, false, false));                 // 1
    all.push_back(dot(16, kImageRed, 5));                                            // 2
    all.push_back(dot(16, kImageGreen, 5));                                          // 3
    {
        Canvas c(512, 128, 265, 84);                                            // 4
        c.panel(0, 0, 265, 84, 5, 0xC0283038u, 0xFF8898A8u);
        all.push_back(std::move(c));
    }
    {
        Canvas c(512, 256, 279, 183);                                           // 5
        c.panel(0, 0, 279, 183, 6, 0xE0000000u, kPanelFrame);
        Canvas t = warningIcon(32, 32, 20, 18);
        for (uint32_t y = 0; y < 18; ++y)
            for (uint32_t x = 0; x < 20; ++x)
                if (uint32_t v = t.px[y * 32 + x])
                    c.set(static_cast<int>(8 + x), static_cast<int>(6 + y), v);
        all.push_back(std::move(c));
    }
    all.push_back(upButton(kImageGreen));                                            // 6
    all.push_back(upButton(kImageRed));                                              // 7
    all.push_back(logoPanel(256, 128, 227, 76, true, false, 24));               // 8
    all.push_back(logoPanel(256, 128, 227, 76, true, true, 24));                // 9
    all.push_back(warningIcon(16, 16, 12, 12));                                 // 10
    {
        Canvas c(512, 256, 279, 182);                                           // 11
        c.panel(0, 0, 279, 182, 6, 0xE0000000u, kPanelFrame);
        all.push_back(std::move(c));
    }
    {
        Canvas c(512, 64, 287, 64);                                             // 12
        for (int y = 0; y < 64; ++y)
            c.rect(0, y, 287, y + 1, 0xE0000000u | static_cast<uint32_t>(0x30 - y / 3) * 0x010101u);
        all.push_back(std::move(c));
    }
    all.push_back(caption(32, 16, 29, 9, "CHAT"));                              // 13
    all.push_back(button(128, 64, 85, 44, "Chat"));                             // 14
    all.push_back(tabButton("HOTKEYS", false));                                 // 15
    all.push_back(tabButton("TWITTER", false));                                 // 16
    {
        Canvas c(32, 32, 32, 32);                                               // 17
        c.triangle(1, 1, 1, 22, 15, 16, 0xFF000000u);
        c.triangle(2.5, 4, 2.5, 19, 12, 15, kImageWhite);
        all.push_back(std::move(c));
    }
    all.push_back(dot(16, kImageGreen, 6));                                          // 18
    all.push_back(dot(16, kImageRed, 6));                                            // 19
    {
        Canvas c(256, 64, 181, 43);                                             // 20
        c.panel(0, 0, 181, 43, 4, 0xFFF4F4F4u, 0xFF9098A0u);
        all.push_back(std::move(c));
    }
    {
        Canvas c(2, 32, 2, 24);                                                 // 21
        c.rect(0, 0, 2, 24, 0xFF000000u);
        all.push_back(std::move(c));
    }
    all.push_back(caption(64, 16, 49, 9, "HOTKEYS"));                           // 22
    all.push_back(tabButton("CHAT", false));                                    // 23
    all.push_back(caption(128, 16, 91, 12, "Main Controls"));                   // 24
    all.push_back(caption(128, 16, 98, 12, "Camera Modes"));                    // 25
    all.push_back(tabButton("TWITTER", false));                                 // 26
    {
        Canvas c(512, 2, 285, 1);                                               // 27
        c.rect(0, 0, 285, 1, kPanelFrame);
        all.push_back(std::move(c));
    }
    all.push_back(logoPanel(512, 512, 287, 473, true, false));                  // 28
    {
        Canvas c(512, 64, 266, 44);                                             // 29
        c.panel(0, 0, 266, 44, 5, 0xC0283038u, 0xFF8898A8u);
        all.push_back(std::move(c));
    }
    all.push_back(button(128, 32, 122, 20, "Attach Screenshot"));               // 30
    all.push_back(caption(64, 8, 46, 8, "TWITTER"));                            // 31
    all.push_back(button(128, 64, 85, 44, "Tweet"));                            // 32
    {
        Canvas c(512, 32, 287, 29);                                             // 33
        c.rect(0, 0, 287, 29, 0xE0101010u);
        all.push_back(std::move(c));
    }
    all.push_back(tabButton("CHAT", true));                                     // 34
    all.push_back(tabButton("HOTKEYS", true));                                  // 35
    all.push_back(infoIcon(kImageYellow));                                           // 36
    all.push_back(infoIcon(kImageGreen));                                            // 37
    {
        Canvas c(32, 32, 16, 17);                                               // 38
        c.disc(8, 8.5, 8, kImageRed);
        c.line(4, 4.5, 12, 12.5, 2, kImageWhite);
        c.line(12, 4.5, 4, 12.5, 2, kImageWhite);
        all.push_back(std::move(c));
    }
    {
        Canvas c(32, 32, 18, 15);                                               // 39
        c.line(2, 8, 7, 13, 3, kImageGreen);
        c.line(7, 13, 16, 2, 3, kImageGreen);
        all.push_back(std::move(c));
    }
    all.push_back(warningIcon(32, 32, 16, 17));                                 // 40
    return all;
}

} // namespace

const KRImage& HudImage(int index)
{
    static std::once_flag once;
    static std::vector<Canvas>* canvases = nullptr;
    static std::array<KRImage, HudImageCount> table {};
    std::call_once(once, [] {
        canvases = new std::vector<Canvas>(paintAll()); // kept for the life of the process
        for (int i = 0; i < HudImageCount; ++i) {
            const Canvas& c = (*canvases)[static_cast<std::size_t>(i)];
            table[static_cast<std::size_t>(i)] = KRImage {c.tw, c.th, c.w, c.h, c.px.data()};
        }
    });
    if (index < 0 || index >= HudImageCount)
        index = HudCursor;
    return table[static_cast<std::size_t>(index)];
}
