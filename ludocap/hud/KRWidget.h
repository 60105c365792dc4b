#pragma once
// The HUD's widget toolkit: a tree of widgets with images, text lines, pages and three events,
// tabs and tab controls, and the registry that draws the top-level panels and routes clicks.
// Coordinates handed to clicks are pixels relative to the widget, x right and y down.
#include "ludocap/hud/KRText.h"

#include <boost/signals2.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One picture of the HUD: texture size, visible content size and the texture's pixels (ARGB,
// straight alpha, rows top-down; only the top-left content part is not transparent).
struct KRImage {
    uint32_t textureWidth;
    uint32_t textureHeight;
    uint32_t width;
    uint32_t height;
    const uint32_t* pixels;
};

// The device part of a widget's image.
class KRSprite {
public:
    virtual ~KRSprite() = default;
    virtual long Draw(int x, int y) = 0;
    virtual void Release() = 0;
    virtual bool IsCreated() const = 0;
    virtual long Create(const KRImage* image) = 0;
    // Device objects that hold a reference on the game's device (0 where the API has none).
    virtual int objectCount() const { return 0; }
};

// How a graphics API's widgets differ: the direction of y in its HUD space and what a release
// drops; and how it makes the device part of an image.
struct KRApi {
    // +1 where y grows downwards, -1 where it grows upwards (OpenGL).
    int ySign = 1;
    // A release also disconnects the three handlers and drops the text lines.
    bool releaseDropsHandlers = false;
    // The wrap box keeps its height (the OpenGL one passes a height of 0).
    bool wrapBoxKeepsHeight = true;
    // Text blocks draw in the override colour while it is on (OpenGL: always their own).
    bool textBlockUsesOverride = true;
    // The status bar's text block below (+) or above (-) its icons' origin.
    int statusTextDy = -2;
    std::function<std::unique_ptr<KRSprite>()> makeSprite;
};

// The way of an API whose y grows downwards, its images drawn by sprites of that kind.
template <class Sprite> const KRApi& yDownWidgetApi()
{
    static const KRApi api = [] {
        KRApi a;
        a.ySign = 1;
        a.makeSprite = [] { return std::make_unique<Sprite>(); };
        return a;
    }();
    return api;
}

class KRWidget;

struct KRChildEntry {
    KRWidget* child;
    int32_t dx;
    int32_t dy;
};

struct KRTextLine {
    static constexpr std::size_t kTextSize = 256;
    char text[kTextSize];
    int32_t x, y;
    int32_t font;
    bool wrap;
    int32_t wrapLeft, wrapTop, wrapWidth, wrapHeight;
    uint32_t colour;
    int32_t size;
    // Copies at most 255 bytes, cut so that no character is split.
    void setText(const char* value);
};

class KRWidget {
public:
    using ClickedSignal = boost::signals2::signal<bool(int, int), boost::signals2::last_value<bool>>;
    using PlainSignal = boost::signals2::signal<void()>;

    KRWidget() = default;
    virtual ~KRWidget();
    KRWidget(const KRWidget&) = delete;
    KRWidget& operator=(const KRWidget&) = delete;

    virtual void AddChild(KRWidget* child, int dx, int dy);                      // 0
    virtual int GetMemoryUsage() { return m_deviceObjects; }                     // 1
    virtual bool OnClick(int x, int y);                                          // 2
    virtual void OnPress();                                                      // 3
    virtual void OnRelease();                                                    // 4
    virtual bool IsPressed() { return m_pressed; }                               // 5
    virtual void ReleaseDeviceObjects() = 0;                                     // 6
    virtual void SetTextRenderer(KRText* renderer) = 0;                          // 7
    virtual void AddTextEx(const char* text, int x, int y, int font, int size, uint32_t colour, bool wrap, int left,
                           int top, int width, int height);                      // 8
    virtual void AddText(const char* text, int x, int y, int font, int size, uint32_t colour); // 9
    virtual void ClearText();                                                    // 10
    virtual bool Draw(int x, int y) = 0;                                         // 11

    void SetImage(const KRImage* image, int x, int y)
    {
        m_image = image;
        m_imageX = x;
        m_imageY = y;
    }
    const KRImage* GetImage() const { return m_image; }
    int GetImageX() const { return m_imageX; }
    int GetImageY() const { return m_imageY; }
    void SetVisible(bool on) { m_visible = on; }
    bool IsVisible() const { return m_visible; }
    void SetPage(int page) { m_page = page; }
    int GetPage() const { return m_page; }
    int GetCurrentPage() const { return m_currentPage; }
    void SetCurrentPage(int page);
    void SetCreated() { m_created = true; }
    bool IsCreated() const { return m_created; }
    // The widest a text line of this widget is drawn, in pixels: a wider one is drawn smaller,
    // and cut to fit when even that is too wide (0: any width). Wrapped lines keep their box.
    void SetTextRoom(int width) { m_textRoom = width; }
    int textRoom() const { return m_textRoom; }
    void SetTextColor(uint32_t colour);
    void ResetTextColor();
    bool colourOverride() const { return m_overrideOn; }
    uint32_t overrideColour() const { return m_overrideColour; }
    KRWidget* GetParent() const { return m_parent; }
    void ConnectClicked(const std::function<bool(int, int)>& handler);
    void ConnectPressed(const std::function<void()>& handler);
    void ConnectReleased(const std::function<void()>& handler);
    void DisconnectClicked();
    void DisconnectPressed();
    void DisconnectReleased();
    bool clickedConnected() const { return m_clickedConnected && m_clickedConnection.connected(); }
    void DeleteChildren();

    const std::vector<std::unique_ptr<KRChildEntry>>& children() const { return m_children; }
    const std::vector<std::unique_ptr<KRTextLine>>& textLines() const { return m_textLines; }
    // Whether a child is shown under this widget: visible, and of page 0 or the current page.
    bool shows(const KRWidget& child) const
    {
        return child.m_visible && (child.m_page == 0 || child.m_page == m_currentPage);
    }

protected:
    bool emitClicked(int x, int y);

    KRWidget* m_parent = nullptr;
    std::vector<std::unique_ptr<KRChildEntry>> m_children;
    std::vector<std::unique_ptr<KRTextLine>> m_textLines;
    bool m_visible = true;
    int32_t m_page = 0;
    int32_t m_currentPage = 0;
    int32_t m_imageX = 0;
    int32_t m_imageY = 0;
    int32_t m_deviceObjects = 0;
    bool m_created = false;
    ClickedSignal m_clicked;
    boost::signals2::connection m_clickedConnection;
    bool m_clickedConnected = false;
    PlainSignal m_pressedSignal;
    boost::signals2::connection m_pressedConnection;
    bool m_pressedConnected = false;
    PlainSignal m_releasedSignal;
    boost::signals2::connection m_releasedConnection;
    bool m_releasedConnected = false;
    bool m_pressed = false;
    bool m_overrideOn = false;
    uint32_t m_overrideColour = 0xFFFFFFFFu;
    const KRImage* m_image = nullptr;
    int32_t m_textRoom = 0;
};

// The widget base of a graphics API: the image's sprite, the text renderer and the drawing.
class KRWidgetX : public KRWidget {
public:
    explicit KRWidgetX(const KRApi& api);
    void ReleaseDeviceObjects() override;
    void SetTextRenderer(KRText* renderer) override { m_text = renderer; }
    void AddTextEx(const char* text, int x, int y, int font, int size, uint32_t colour, bool wrap, int left, int top,
                   int width, int height) override;
    bool Draw(int x, int y) override;
    virtual long CreateDeviceObjects();                                          // 12

    // The smallest size a text is made to fit its room at: three fifths of the size asked.
    static int SmallestFit(int size) { return (size * 3 + 4) / 5; }

    KRSprite* sprite() const { return m_sprite.get(); }
    KRText* textRenderer() const { return m_text; }
    const KRApi& api() const { return *m_api; }
    // The content size of the image the sprite was made from (0 × 0 without one).
    const KRImage* createdImage() const { return m_sprite && m_sprite->IsCreated() ? m_image : nullptr; }

protected:
    // The text as it fits the widget's text room, and the size to draw it at.
    std::string fitted(const char* text, int font, int& size) const;
    // Draws the text lines at the widget's origin (x, y).
    void drawTextLines(int x, int y);
    // Draws the shown children; false at the first child that fails.
    bool drawChildren(int x, int y);
    int ySign() const { return m_api->ySign; }

    const KRApi* m_api;
    std::unique_ptr<KRSprite> m_sprite;
    KRText* m_text = nullptr;
};

class KRTab : public KRWidgetX {
public:
    using KRWidgetX::KRWidgetX;
    void SetIndex(int index) { m_index = index; }
    int GetIndex() const { return m_index; }
    bool OnClick(int x, int y) override;
    void ReleaseDeviceObjects() override;
    void SetTextRenderer(KRText*) override {}
    bool Draw(int x, int y) override;

private:
    int32_t m_index = 0;
};

class KRTabControl : public KRWidgetX {
public:
    using KRWidgetX::KRWidgetX;
    void SetIndex(int selected) { m_selected = selected; }
    int GetIndex() const { return m_selected; }
    void AddTab(KRTab* tab) { m_tabs.push_back(tab); }
    const std::vector<KRTab*>& tabs() const { return m_tabs; }
    bool OnClick(int x, int y) override;
    void ReleaseDeviceObjects() override;
    void SetTextRenderer(KRText*) override {}
    bool Draw(int x, int y) override;

private:
    int32_t m_selected = 0;
    std::vector<KRTab*> m_tabs;
};

struct GuiManagerEntry {
    KRWidget* widget;
    int32_t x;
    int32_t y;
};

class GuiManager {
public:
    using SendSignal = boost::signals2::signal<void()>;

    GuiManager() = default;
    virtual ~GuiManager() { ClearWidgets(); }
    GuiManager(const GuiManager&) = delete;
    GuiManager& operator=(const GuiManager&) = delete;

    virtual void OnSendChatMsg();              // 0
    virtual void OnSendTwitterMsg();           // 1
    virtual bool OnClick(int x, int y);        // 2

    void RegisterWidget(KRWidget* widget);
    bool IsRegistered(const KRWidget* widget) const;
    void SetWidgetPosition(const KRWidget* widget, int x, int y);
    void Draw();
    void ClearWidgets() { m_entries.clear(); }
    void ConnectSendChatMsg(const std::function<void()>& handler);
    void ConnectSendTwitterMsg(const std::function<void()>& handler);
    const std::vector<std::unique_ptr<GuiManagerEntry>>& entries() const { return m_entries; }

protected:
    // The content size a registered widget is hit-tested with: its created image's.
    static const KRImage* hitImage(const KRWidget& widget);
    // The first entry with a built image for which hit gives the point in the widget's own
    // coordinates takes the click, whatever the widget answers; false when none does.
    template <class Hit>
    bool routeClick(Hit hit)
    {
        for (const auto& entry : m_entries) {
            const KRImage* image = entry->widget ? hitImage(*entry->widget) : nullptr;
            int x = 0, y = 0;
            if (image && hit(*entry, *image, x, y)) {
                entry->widget->OnClick(x, y);
                return true;
            }
        }
        return false;
    }

    std::vector<std::unique_ptr<GuiManagerEntry>> m_entries;
    SendSignal m_sendChat;
    boost::signals2::connection m_sendChatConnection;
    SendSignal m_sendTwitter;
    boost::signals2::connection m_sendTwitterConnection;
};
