#include "ludocap/hud/KRWidget.h"

#include "ludocap/core/Utf8.h"

#include <cstring>

namespace {

bool within(int v, int low, int64_t high)
{
    return v >= 0 && v >= low && static_cast<int64_t>(v) <= high;
}

} // namespace

void KRTextLine::setText(const char* value)
{
    const std::size_t n = value ? ludocap::utf8CutLength(value, kTextSize - 1) : 0;
    if (n)
        std::memcpy(text, value, n);
    text[n] = '\0';
}

KRWidget::~KRWidget()
{
    DisconnectClicked();
    DisconnectPressed();
    DisconnectReleased();
}

void KRWidget::AddChild(KRWidget* child, int dx, int dy)
{
    m_children.push_back(std::make_unique<KRChildEntry>(KRChildEntry {child, dx, dy}));
    if (child)
        child->m_parent = this;
}

bool KRWidget::emitClicked(int x, int y)
{
    if (!clickedConnected())
        return false;
    const boost::optional<bool> result = m_clicked(x, y);
    return result && *result;
}

bool KRWidget::OnClick(int x, int y)
{
    if (!m_image)
        return false;
    for (const auto& entry : m_children) {
        KRWidget* child = entry->child;
        // What is not drawn takes no click.
        if (!child || !shows(*child))
            continue;
        bool hit = false;
        if (const KRImage* image = child->GetImage())
            hit = within(x, entry->dx, static_cast<int64_t>(entry->dx) + image->width) &&
                  within(y, entry->dy, static_cast<int64_t>(entry->dy) + image->height);
        else if (dynamic_cast<KRTabControl*>(child))
            hit = x >= 0 && y >= 0 && x >= entry->dx && y >= entry->dy;
        if (hit && child->OnClick(x - entry->dx, y - entry->dy))
            return true;
    }
    return emitClicked(x, y);
}

void KRWidget::OnPress()
{
    m_pressedSignal();
    m_pressed = true;
}

void KRWidget::OnRelease()
{
    m_releasedSignal();
    m_pressed = false;
}

void KRWidget::AddTextEx(const char* text, int x, int y, int font, int size, uint32_t colour, bool wrap, int left,
                         int top, int width, int height)
{
    auto line = std::make_unique<KRTextLine>();
    line->setText(text);
    line->x = x, line->y = y, line->font = font, line->size = size, line->colour = colour;
    line->wrap = wrap;
    line->wrapLeft = left, line->wrapTop = top, line->wrapWidth = width, line->wrapHeight = height;
    m_textLines.push_back(std::move(line));
}

void KRWidget::AddText(const char* text, int x, int y, int font, int size, uint32_t colour)
{
    AddTextEx(text, x, y, font, size, colour, false, 0, 0, 0, 0);
}

void KRWidget::ClearText()
{
    m_textLines.clear();
}

void KRWidget::SetCurrentPage(int page)
{
    m_currentPage = page;
    for (const auto& entry : m_children)
        if (entry->child)
            entry->child->SetCurrentPage(page);
}

void KRWidget::SetTextColor(uint32_t colour)
{
    m_overrideColour = colour;
    m_overrideOn = true;
    for (const auto& entry : m_children)
        if (entry->child)
            entry->child->SetTextColor(colour);
}

void KRWidget::ResetTextColor()
{
    m_overrideOn = false;
    for (const auto& entry : m_children)
        if (entry->child)
            entry->child->ResetTextColor();
}

void KRWidget::ConnectClicked(const std::function<bool(int, int)>& handler)
{
    m_clickedConnection = m_clicked.connect(handler);
    m_clickedConnected = m_clickedConnection.connected();
}

void KRWidget::ConnectPressed(const std::function<void()>& handler)
{
    m_pressedConnection = m_pressedSignal.connect(handler);
    m_pressedConnected = m_pressedConnection.connected();
}

void KRWidget::ConnectReleased(const std::function<void()>& handler)
{
    m_releasedConnection = m_releasedSignal.connect(handler);
    m_releasedConnected = m_releasedConnection.connected();
}

void KRWidget::DisconnectClicked()
{
    if (m_clickedConnected && m_clickedConnection.connected()) {
        m_clickedConnection.disconnect();
        m_clickedConnected = false;
    }
}

void KRWidget::DisconnectPressed()
{
    if (m_pressedConnected && m_pressedConnection.connected()) {
        m_pressedConnection.disconnect();
        m_pressedConnected = false;
    }
}

void KRWidget::DisconnectReleased()
{
    if (m_releasedConnected && m_releasedConnection.connected()) {
        m_releasedConnection.disconnect();
        m_releasedConnected = false;
    }
}

void KRWidget::DeleteChildren()
{
    for (const auto& entry : m_children)
        if (entry->child && entry->child->m_parent == this)
            entry->child->m_parent = nullptr;
    m_children.clear();
}

KRWidgetX::KRWidgetX(const KRApi& api) : m_api(&api), m_sprite(api.makeSprite ? api.makeSprite() : nullptr) {}

long KRWidgetX::CreateDeviceObjects()
{
    m_created = true;
    if (!m_image || !m_sprite)
        return KR_OK;
    const long result = m_sprite->Create(m_image);
    if (!KRFailed(result))
        m_deviceObjects += m_sprite->objectCount();
    return result;
}

void KRWidgetX::ReleaseDeviceObjects()
{
    if (m_sprite) {
        m_deviceObjects -= m_sprite->objectCount();
        m_sprite->Release();
    }
    DeleteChildren();
    m_created = false;
    if (m_api->releaseDropsHandlers) {
        DisconnectClicked();
        DisconnectPressed();
        DisconnectReleased();
        ClearText();
    }
}

std::string KRWidgetX::fitted(const char* text, int font, int& size) const
{
    if (m_textRoom <= 0 || !m_text)
        return text ? text : "";
    return m_text->FitWidth(text, font, size, m_textRoom, SmallestFit(size));
}

void KRWidgetX::AddTextEx(const char* text, int x, int y, int font, int size, uint32_t colour, bool wrap, int left,
                          int top, int width, int height)
{
    if (wrap || m_textRoom <= 0 || !m_text) {
        KRWidget::AddTextEx(text, x, y, font, size, colour, wrap, left, top, width, height);
        return;
    }
    const std::string fits = fitted(text, font, size);
    KRWidget::AddTextEx(fits.c_str(), x, y, font, size, colour, wrap, left, top, width, height);
}

void KRWidgetX::drawTextLines(int x, int y)
{
    if (!m_text || !m_text->IsCreated())
        return;
    for (const auto& line : m_textLines) {
        const uint32_t colour = m_overrideOn ? m_overrideColour : line->colour;
        if (line->wrap) {
            m_text->EnableWrap(true);
            m_text->SetClipRect(static_cast<uint32_t>(line->wrapLeft), static_cast<uint32_t>(line->wrapTop),
                                static_cast<uint32_t>(line->wrapWidth),
                                m_api->wrapBoxKeepsHeight ? static_cast<uint32_t>(line->wrapHeight) : 0u);
            // A wrapped line's lines stop at the bottom of its box, measured from the widget's top.
            if (line->wrapHeight > 0)
                m_text->SetFloor(true, y + ySign() * (line->wrapTop + line->wrapHeight));
        }
        m_text->DrawText(x + line->x, y + ySign() * line->y, line->size, line->text, line->font, colour, nullptr,
                         nullptr, nullptr, 0);
        if (line->wrap) {
            m_text->EnableWrap(false);
            m_text->SetClipRect(0, 0, 0, 0);
            m_text->SetFloor(false);
        }
    }
}

bool KRWidgetX::drawChildren(int x, int y)
{
    for (const auto& entry : m_children) {
        KRWidget* child = entry->child;
        if (child && shows(*child) && !child->Draw(x + entry->dx, y + ySign() * entry->dy))
            return false;
    }
    return true;
}

bool KRWidgetX::Draw(int x, int y)
{
    if (m_sprite && m_sprite->IsCreated() && KRFailed(m_sprite->Draw(x + m_imageX, y + ySign() * m_imageY)))
        return false;
    drawTextLines(x, y);
    return drawChildren(x, y);
}

bool KRTab::OnClick(int x, int y)
{
    for (const auto& entry : m_children) {
        KRWidget* child = entry->child;
        if (!child || !shows(*child))
            continue;
        const KRImage* image = child->GetImage();
        if (!image)
            continue;
        const int left = child->GetImageX() + entry->dx, top = child->GetImageY() + entry->dy;
        if (within(x, left, static_cast<int64_t>(left) + image->width) &&
            within(y, top, static_cast<int64_t>(top) + image->height) && child->OnClick(x, y))
            return true;
    }
    return false;
}

void KRTab::ReleaseDeviceObjects()
{
    DeleteChildren();
    m_created = false;
}

bool KRTab::Draw(int x, int y)
{
    return m_children.empty() || drawChildren(x, y);
}

bool KRTabControl::OnClick(int x, int y)
{
    for (KRTab* tab : m_tabs)
        if (tab && tab->GetIndex() == m_selected && tab->OnClick(x, y))
            return true;
    return false;
}

void KRTabControl::ReleaseDeviceObjects()
{
    m_tabs.clear();
    m_created = false;
}

bool KRTabControl::Draw(int x, int y)
{
    for (KRTab* tab : m_tabs)
        if (tab && tab->GetIndex() == m_selected) {
            tab->Draw(x, y);
            break;
        }
    return true;
}

void GuiManager::OnSendChatMsg()
{
    if (m_sendChatConnection.connected())
        m_sendChat();
}

void GuiManager::OnSendTwitterMsg()
{
    if (m_sendTwitterConnection.connected())
        m_sendTwitter();
}

const KRImage* GuiManager::hitImage(const KRWidget& widget)
{
    if (const auto* drawn = dynamic_cast<const KRWidgetX*>(&widget))
        return drawn->createdImage();
    return widget.IsCreated() ? widget.GetImage() : nullptr;
}

bool GuiManager::OnClick(int x, int y)
{
    return routeClick([x, y](const GuiManagerEntry& e, const KRImage& image, int& lx, int& ly) {
        if (x < e.x || static_cast<int64_t>(x) > static_cast<int64_t>(e.x) + image.width || y < e.y ||
            static_cast<int64_t>(y) > static_cast<int64_t>(e.y) + image.height)
            return false;
        lx = x - e.x;
        ly = y - e.y;
        return true;
    });
}

void GuiManager::RegisterWidget(KRWidget* widget)
{
    if (widget)
        m_entries.push_back(std::make_unique<GuiManagerEntry>(GuiManagerEntry {widget, -1, -1}));
}

bool GuiManager::IsRegistered(const KRWidget* widget) const
{
    for (const auto& entry : m_entries)
        if (entry->widget == widget)
            return true;
    return false;
}

void GuiManager::SetWidgetPosition(const KRWidget* widget, int x, int y)
{
    for (const auto& entry : m_entries)
        if (entry->widget == widget) {
            entry->x = x;
            entry->y = y;
            return;
        }
}

void GuiManager::Draw()
{
    // An edge of the screen is a place like any other: a panel at x = 0 or y = 0 is drawn.
    for (const auto& entry : m_entries)
        if (entry->widget)
            entry->widget->Draw(entry->x, entry->y);
}

void GuiManager::ConnectSendChatMsg(const std::function<void()>& handler)
{
    m_sendChatConnection = m_sendChat.connect(handler);
}

void GuiManager::ConnectSendTwitterMsg(const std::function<void()>& handler)
{
    m_sendTwitterConnection = m_sendTwitter.connect(handler);
}
