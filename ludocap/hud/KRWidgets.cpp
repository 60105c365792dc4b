#include "ludocap/hud/KRWidgets.h"

#include "ludocap/hud/HudImages.h"

#include "ludocap/core/Utf8.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kWidgetWhite = 0xFFFFFFFFu;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// The formatted chat texts are kept below the text record's size.
constexpr std::size_t kFormattedMax = 254;

std::string bounded(std::string text)
{
    text.resize(ludocap::utf8CutLength(text, kFormattedMax));
    return text;
}

std::string trimmed(const char* text)
{
    std::string s = text ? text : "";
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t b = 0, e = s.size();
    while (b < e && space(s[b]))
        ++b;
    while (e > b && space(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

} // namespace

KRTextBlock::KRTextBlock(const KRApi& api) : KRWidgetX(api)
{
    m_line.setText(" ");
    m_line.colour = kWidgetWhite;
}

void KRTextBlock::AddText(const char* text, int x, int y, int font, int size, uint32_t colour)
{
    m_line.setText(fitted(text, font, size).c_str());
    m_line.x = x, m_line.y = y, m_line.font = font, m_line.size = size, m_line.colour = colour;
}

bool KRTextBlock::Draw(int x, int y)
{
    if (!m_text || !m_text->IsCreated())
        return false;
    const uint32_t colour = m_api->textBlockUsesOverride && m_overrideOn ? m_overrideColour : m_line.colour;
    m_text->DrawText(x + m_line.x, y + ySign() * m_line.y, m_line.size, m_line.text, m_line.font, colour, nullptr,
                     nullptr, nullptr, 0);
    return true;
}

void KRChannelWidget::AddText(const char* text, int, int, int font, int size, uint32_t)
{
    if (!m_text || !m_parent)
        return;
    const std::string fits = fitted(text, font, size);
    const int w = static_cast<int>(m_text->GetTextWidth(fits.c_str(), font, size));
    const auto* parent = dynamic_cast<const KRWidgetX*>(m_parent);
    const KRImage* image = parent ? parent->createdImage() : nullptr;
    const int P = image ? static_cast<int>(image->width) : 0;
    KRTextBlock::AddText(fits.c_str(), (P - w) / 2, 0, font, size, kWidgetWhite);
}

std::string KRTimerWidget::FormatClock(const char* text)
{
    static const std::string zero = "00:00:00";
    if (!text || !*text || std::isspace(static_cast<unsigned char>(*text)))
        return zero;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value <= 0 || value >= 9.2e15)
        return zero;
    const long long n = static_cast<long long>(value);
    char clock[64];
    std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld", n / 3600, (n / 60) % 60, n % 60);
    return clock;
}

void KRTimerWidget::AddText(const char* text, int x, int y, int font, int size, uint32_t colour)
{
    KRWidgetX::AddText(FormatClock(text).c_str(), x, y, font, size, colour);
}

void KRScoreboardInfoWidget::AddText(const char* text, int, int y, int font, int size, uint32_t colour)
{
    if (!m_text)
        return;
    const std::string trim = trimmed(text);
    const std::string value = fitted(trim.c_str(), font, size);
    const int w = static_cast<int>(m_text->GetTextWidth(value.c_str(), font, size));
    KRWidgetX::AddText(value.c_str(), m_rightEdge - w, y, font, size, colour);
}

KRStatusInfoBarWidget::KRStatusInfoBarWidget(const KRApi& api)
    : KRWidgetX(api), m_textBlock(std::make_shared<KRTextBlock>(api))
{
    for (auto& icon : m_icons)
        icon = std::make_shared<KRWidgetX>(api);
}

int KRStatusInfoBarWidget::GetMemoryUsage()
{
    int total = m_deviceObjects;
    for (auto& icon : m_icons)
        total += icon->GetMemoryUsage();
    return total;
}

long KRStatusInfoBarWidget::CreateDeviceObjects()
{
    static constexpr int kIconImage[kStatusCount] = {HudRedCross, HudYellowWarning, HudYellowInfo, HudGreenInfo,
                                                     HudGreenCheck};
    for (int k = 0; k < kStatusCount; ++k) {
        KRWidgetX& icon = *m_icons[k];
        if (icon.IsCreated())
            continue;
        icon.SetImage(&HudImage(kIconImage[k]), 0, 0);
        icon.CreateDeviceObjects();
        icon.SetVisible(false);
    }
    if (!m_textBlock->IsCreated())
        m_textBlock->CreateDeviceObjects();
    m_textBlock->SetVisible(true);
    m_created = true;
    return KR_OK;
}

void KRStatusInfoBarWidget::ReleaseDeviceObjects()
{
    for (auto& icon : m_icons)
        if (icon->IsCreated())
            icon->ReleaseDeviceObjects();
    m_textBlock->ReleaseDeviceObjects();
    m_created = false;
}

bool KRStatusInfoBarWidget::Draw(int x, int y)
{
    if (m_status >= 0 && m_status < kStatusCount) {
        for (int k = 0; k < kStatusCount; ++k)
            m_icons[k]->SetVisible(k == m_status);
        m_icons[m_status]->Draw(x, y);
    }
    m_textBlock->Draw(x + 24, y + m_api->statusTextDy);
    return true;
}

bool KRListWidget::Draw(int x, int y)
{
    KRWidgetX::Draw(x, y);
    const int W = m_textWidth ? m_textWidth : (m_image ? static_cast<int>(m_image->width) : 0);
    const int H = m_textHeight ? m_textHeight : (m_image ? static_cast<int>(m_image->height) : 0);
    if (!m_text || !m_text->IsCreated())
        return false;
    m_entryWidth = W - 2 * m_leftMargin;
    int L = 0;
    if (KRFailed(m_text->GetLineHeight(m_font, m_size, L)))
        return false;
    const std::size_t count = entryCount();
    std::size_t first = count;
    int64_t total = 0;
    int taken = 0;
    for (std::size_t i = count; i-- > 0;) {
        const std::string measured = measuredText(i);
        const int n = static_cast<int>(
            m_text->CountLines(measured.c_str(), m_font, m_size, m_leftMargin, L, W - 2 * m_leftMargin, 0));
        setHeight(i, n);
        total += static_cast<int64_t>(n) * L;
        if (total > H - m_topMargin) {
            if (taken == 0)
                first = i;
            break;
        }
        first = i;
        if (++taken >= m_maxEntries)
            break;
    }
    m_text->EnableWrap(true);
    m_text->SetClipRect(static_cast<uint32_t>(x + m_leftMargin), static_cast<uint32_t>(y + m_topMargin),
                        static_cast<uint32_t>(W - 2 * m_leftMargin),
                        m_api->wrapBoxKeepsHeight ? static_cast<uint32_t>(H - m_topMargin) : 0u);
    // An entry taller than the list (the newest is shown even then) stops at its bottom.
    m_text->SetFloor(true, y + ySign() * H);
    int V = m_topMargin;
    for (std::size_t i = first; i < count; ++i) {
        drawEntry(i, x + m_leftMargin, y + ySign() * V);
        V += height(i) * L;
    }
    m_text->EnableWrap(false);
    m_text->SetClipRect(0, 0, 0, 0);
    m_text->SetFloor(false);
    return true;
}

std::string KRChatWidget::shownUser(const ludocap::ChatEntry& e) const
{
    // On the first line, with room after it for the text to start there.
    int size = m_size;
    const int room = m_entryWidth - static_cast<int>(m_text->GetTextWidth(bounded(e.time + " ").c_str(), m_font, m_size)) -
                     kTextStartRoom;
    return m_text->FitWidth(bounded(e.user).c_str(), m_font, size, std::max(room, 1), m_size);
}

std::string KRChatWidget::measuredText(std::size_t i) const
{
    const ludocap::ChatEntry& e = (*m_list)[i];
    return bounded(e.time + " " + shownUser(e) + " : " + e.text);
}

void KRChatWidget::drawEntry(std::size_t i, int x, int y)
{
    const ludocap::ChatEntry& e = (*m_list)[i];
    int lines = 1;
    const uint32_t timeColour = m_overrideOn ? m_overrideColour : 0xFF858585u;
    const uint32_t userColour = m_overrideOn ? m_overrideColour : (e.colour == kOpaqueBlack ? kWidgetWhite : e.colour);
    const uint32_t textColour = m_overrideOn ? m_overrideColour : kWidgetWhite;
    const std::string time = bounded(e.time), user = shownUser(e), text = bounded(e.text);
    m_text->DrawText(x, y, m_size, time.c_str(), m_font, timeColour, &lines, nullptr, nullptr, 0);
    const int w1 = static_cast<int>(m_text->GetTextWidth(bounded(e.time + " ").c_str(), m_font, m_size));
    m_text->DrawText(x + w1, y, m_size, user.c_str(), m_font, userColour, &lines, nullptr, nullptr, 0);
    const int w2 = static_cast<int>(m_text->GetTextWidth(user.c_str(), m_font, m_size));
    m_text->DrawText(x, y, m_size, text.c_str(), m_font, textColour, &lines, nullptr, nullptr, w1 + w2);
}

void KRTwitterWidget::drawEntry(std::size_t i, int x, int y)
{
    int lines = 1;
    const uint32_t colour =
        m_overrideOn ? m_overrideColour : (m_overrideColour == kOpaqueBlack ? kWidgetWhite : m_overrideColour);
    m_text->DrawText(x, y, m_size, bounded((*m_list)[i].text).c_str(), m_font, colour, &lines, nullptr, nullptr, 0);
}

KREdit::KREdit(const KRApi& api) : KRWidgetX(api), m_caret(std::make_shared<KRWidgetX>(api)) {}

void KREdit::SetCaretImage(const KRImage* image)
{
    m_caretImage = image;
    m_caret->SetImage(image, 0, 0);
}

long KREdit::CreateDeviceObjects()
{
    const long own = KRWidgetX::CreateDeviceObjects();
    if (KRFailed(own))
        return own;
    const long caret = m_caret->CreateDeviceObjects();
    if (KRFailed(caret))
        return caret;
    m_deviceObjects += m_caret->GetMemoryUsage();
    AddChild(m_caret.get(), kCaretX, kCaretY);
    return KR_OK;
}

void KREdit::ReleaseDeviceObjects()
{
    if (m_caret->IsCreated()) {
        m_deviceObjects -= m_caret->GetMemoryUsage();
        m_caret->ReleaseDeviceObjects();
    }
    KRWidgetX::ReleaseDeviceObjects();
}

bool KREdit::Draw(int x, int y)
{
    if (m_sprite && m_sprite->IsCreated() && KRFailed(m_sprite->Draw(x + m_imageX, y + ySign() * m_imageY)))
        return false;
    if (!m_textLines.empty() && m_text && m_text->IsCreated()) {
        const KRTextLine& line = *m_textLines.front();
        const int room = (m_image ? static_cast<int>(m_image->width) : 0) - 14;
        std::string shown;
        if (KRFailed(m_text->FitTail(line.text, shown, room, line.size, line.font)))
            shown.clear();
        if (!shown.empty())
            m_text->DrawText(x + line.x, y + ySign() * line.y, line.size, shown.c_str(), line.font, line.colour,
                             nullptr, nullptr, nullptr, 0);
        if (m_pressed && !m_children.empty())
            m_children.front()->dx =
                line.x + static_cast<int>(m_text->GetTextWidth(shown.c_str(), line.font, line.size)) + 1;
    }
    if (m_pressed && !m_children.empty()) {
        const KRChildEntry& caret = *m_children.front();
        if (caret.child && (caret.child->GetPage() == 0 || caret.child->GetPage() == m_currentPage) &&
            !caret.child->Draw(x + caret.dx, y + ySign() * caret.dy))
            return false;
    }
    return true;
}

bool KRHotKeysWidget::SetLabel(Row row, const char* caption, const char* keyText, int font)
{
    struct Label {
        const char* text;
        int y;
        uint32_t colour;
    };
    static constexpr Label kLabels[] = {
        {"Start", 0, 0xFFFF0000u},      {"Stop", 0, 0xFF999999u},     {"Hide HUD", 20, 0xFF999999u},
        {"Switch HUD", 40, 0xFF999999u}, {"Interactive", 60, 0xFF999999u}, {"Cam-only", 0, 0xFF999999u},
        {"Game-only", 20, 0xFF999999u}, {"2D Mix", 40, 0xFF999999u},  {"3D Mix", 60, 0xFF999999u},
    };
    if (!m_text)
        return false;
    std::string key = keyText ? keyText : "";
    // ASCII's letters alone: a game's locale never changes the bytes of a UTF-8 name.
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const Label& label = kLabels[row];
    const char* shown = caption ? caption : label.text;
    AddText(shown, 0, label.y, font, 10, label.colour);
    // The key right of its caption, a gap between them.
    int size = 10;
    const int room = m_labelRightEdge - static_cast<int>(m_text->GetTextWidth(shown, font, 10)) - kKeyGap;
    key = m_text->FitWidth(key.c_str(), font, size, room, SmallestFit(10));
    const int w = static_cast<int>(m_text->GetTextWidth(key.c_str(), font, size));
    if (!key.empty())
        AddText(key.c_str(), m_labelRightEdge - w, label.y, font, size, label.colour);
    return true;
}
