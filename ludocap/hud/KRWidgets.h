#pragma once
// The HUD's widget kinds on the widget base of a graphics API: button, text block, channel
// title, timer, score-board value, status bar, chat and Twitter lists, edit box with its
// caret, and the hot-key help.
#include "ludocap/agent/ChannelIntake.h"
#include "ludocap/hud/KRWidget.h"

#include <deque>
#include <memory>
#include <string>

class KRButton : public KRWidgetX {
public:
    using KRWidgetX::KRWidgetX;
    bool OnClick(int x, int y) override { return emitClicked(x, y); }
};

class KRTextBlock : public KRWidgetX {
public:
    explicit KRTextBlock(const KRApi& api);
    void AddText(const char* text, int x, int y, int font, int size, uint32_t colour) override;
    void SetColor(uint32_t colour) { m_line.colour = colour; }
    const char* GetText() const { return m_line.text; }
    const KRTextLine& line() const { return m_line; }
    bool Draw(int x, int y) override;
    long CreateDeviceObjects() override
    {
        m_created = true;
        return KR_OK;
    }
    void ReleaseDeviceObjects() override { m_created = false; }

protected:
    KRTextLine m_line {};
};

class KRChannelWidget : public KRTextBlock {
public:
    using KRTextBlock::KRTextBlock;
    // Centres the text in the parent's image; the given place and colour are not used.
    void AddText(const char* text, int x, int y, int font, int size, uint32_t colour) override;
};

class KRTimerWidget : public KRWidgetX {
public:
    using KRWidgetX::KRWidgetX;
    // Seconds as decimal text become "hh:mm:ss"; a text that is not wholly a number, or 0,
    // gives "00:00:00".
    void AddText(const char* text, int x, int y, int font, int size, uint32_t colour) override;
    static std::string FormatClock(const char* seconds);
};

class KRScoreboardInfoWidget : public KRWidgetX {
public:
    using KRWidgetX::KRWidgetX;
    void SetRightEdge(int edge) { m_rightEdge = edge; }
    int rightEdge() const { return m_rightEdge; }
    void AddText(const char* text, int x, int y, int font, int size, uint32_t colour) override;

private:
    int32_t m_rightEdge = 0;
};

class KRStatusInfoBarWidget : public KRWidgetX {
public:
    static constexpr int kStatusCount = 5;
    explicit KRStatusInfoBarWidget(const KRApi& api);
    void SetStatus(int status) { m_status = status; }
    int GetStatus() const { return m_status; }
    void AddText(const char* text, int x, int y, int font, int size, uint32_t colour) override
    {
        m_textBlock->AddText(text, x, y, font, size, colour);
    }
    void ClearText() override { m_textBlock->ClearText(); }
    // The room of the text right of the icons.
    void SetTextRoom(int width)
    {
        KRWidgetX::SetTextRoom(width);
        m_textBlock->SetTextRoom(width);
    }
    void SetTextRenderer(KRText* renderer) override
    {
        KRWidgetX::SetTextRenderer(renderer);
        m_textBlock->SetTextRenderer(renderer);
    }
    int GetMemoryUsage() override;
    long CreateDeviceObjects() override;
    void ReleaseDeviceObjects() override;
    bool Draw(int x, int y) override;
    const KRTextBlock& textBlock() const { return *m_textBlock; }
    KRWidgetX& icon(int status) const { return *m_icons[status]; }

private:
    int32_t m_status = 4;
    std::shared_ptr<KRWidgetX> m_icons[kStatusCount];
    std::shared_ptr<KRTextBlock> m_textBlock;
};

// What the chat and Twitter lists share: which entries fit the text area, newest at the bottom.
class KRListWidget : public KRWidgetX {
public:
    using KRWidgetX::KRWidgetX;
    void SetMaxEntries(int count) { m_maxEntries = count; }
    void SetFont(int font, int size)
    {
        m_font = font;
        m_size = size;
    }
    void SetMargins(int left, int top)
    {
        m_leftMargin = left;
        m_topMargin = top;
    }
    void SetTextWidth(int width) { m_textWidth = width; }
    void SetTextHeight(int height) { m_textHeight = height; }
    bool Draw(int x, int y) override;

protected:
    virtual std::size_t entryCount() const = 0;
    // The text an entry is measured by, and where its height goes.
    virtual std::string measuredText(std::size_t i) const = 0;
    virtual void setHeight(std::size_t i, int lines) = 0;
    virtual int height(std::size_t i) const = 0;
    virtual void drawEntry(std::size_t i, int x, int y) = 0;

    int32_t m_maxEntries = 0;
    int32_t m_font = 0;
    int32_t m_size = 8;
    int32_t m_leftMargin = 0;
    int32_t m_topMargin = 0;
    int32_t m_textWidth = 0;
    int32_t m_textHeight = 0;
    int32_t m_entryWidth = 0; // the width an entry wraps in, while drawing
};

class KRChatWidget : public KRListWidget {
public:
    using KRListWidget::KRListWidget;
    void SetList(std::deque<ludocap::ChatEntry>* list) { m_list = list; }

protected:
    std::size_t entryCount() const override { return m_list ? m_list->size() : 0; }
    std::string measuredText(std::size_t i) const override;
    void setHeight(std::size_t i, int lines) override { (*m_list)[i].height = lines; }
    int height(std::size_t i) const override { return (*m_list)[i].height; }
    void drawEntry(std::size_t i, int x, int y) override;

private:
    // The room a line's text keeps after the user's name, so that it starts on the first line.
    static constexpr int kTextStartRoom = 24;
    // The user's name as the line shows it: cut to fit the first line.
    std::string shownUser(const ludocap::ChatEntry& e) const;
    std::deque<ludocap::ChatEntry>* m_list = nullptr;
};

class KRTwitterWidget : public KRListWidget {
public:
    using KRListWidget::KRListWidget;
    void SetList(std::deque<ludocap::TwitterEntry>* list) { m_list = list; }

protected:
    std::size_t entryCount() const override { return m_list ? m_list->size() : 0; }
    std::string measuredText(std::size_t i) const override { return (*m_list)[i].text; }
    void setHeight(std::size_t i, int lines) override { (*m_list)[i].height = lines; }
    int height(std::size_t i) const override { return (*m_list)[i].height; }
    void drawEntry(std::size_t i, int x, int y) override;

private:
    std::deque<ludocap::TwitterEntry>* m_list = nullptr;
};

class KREdit : public KRWidgetX {
public:
    // The caret's place in the edit box when it is made.
    static constexpr int kCaretX = 5, kCaretY = 8;
    explicit KREdit(const KRApi& api);
    void SetCaretImage(const KRImage* image);
    std::string GetText() const { return m_textLines.empty() ? std::string() : m_textLines.front()->text; }
    long CreateDeviceObjects() override;
    void ReleaseDeviceObjects() override;
    bool Draw(int x, int y) override;
    const KRWidgetX& caret() const { return *m_caret; }
    KRWidgetX& caret() { return *m_caret; }

private:
    const KRImage* m_caretImage = nullptr;
    std::shared_ptr<KRWidgetX> m_caret;
};

// The hot-key help: label rows with the key's text right-aligned at the label right edge.
class KRHotKeysWidget : public KRWidgetX {
public:
    enum Row : int { Start, Stop, HideHud, SwitchHud, Interactive, CamOnly, GameOnly, Mix2D, Mix3D };
    // The least room between a caption and its key.
    static constexpr int kKeyGap = 8;
    KRHotKeysWidget(const KRApi& api, int labelRightEdge) : KRWidgetX(api), m_labelRightEdge(labelRightEdge) {}
    bool SetLabel(Row row, const char* keyText, int font) { return SetLabel(row, nullptr, keyText, font); }
    // The row's caption in the HUD's words (null: its English one) and its key.
    bool SetLabel(Row row, const char* caption, const char* keyText, int font);
    bool SetStartHotKeyLabel(const char* key, int font) { return SetLabel(Start, key, font); }
    bool SetStopHotKeyLabel(const char* key, int font) { return SetLabel(Stop, key, font); }
    bool SetHideHudHotKeyLabel(const char* key, int font) { return SetLabel(HideHud, key, font); }
    bool SetSwitchHudHotKeyLabel(const char* key, int font) { return SetLabel(SwitchHud, key, font); }
    bool SetInteractiveHotKeyLabel(const char* key, int font) { return SetLabel(Interactive, key, font); }
    bool SetCamOnlyHotKeyLabel(const char* key, int font) { return SetLabel(CamOnly, key, font); }
    bool SetGameOnlyHotKeyLabel(const char* key, int font) { return SetLabel(GameOnly, key, font); }
    bool Set2DMixHotKeyLabel(const char* key, int font) { return SetLabel(Mix2D, key, font); }
    bool Set3DMixHotKeyLabel(const char* key, int font) { return SetLabel(Mix3D, key, font); }

private:
    int32_t m_labelRightEdge;
};
