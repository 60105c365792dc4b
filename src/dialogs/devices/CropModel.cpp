#include "dialogs/devices/CropModel.h"

#include <QtCore/qnamespace.h>

#include <cmath>
#include <cstdlib>

namespace {

int truncToInt(double v)
{
    return static_cast<int>(std::trunc(v));
}

int toDisplay(int value, float scale)
{
    return truncToInt(value / static_cast<double>(scale) + 0.55);
}

int toSource(int display, float scale)
{
    return truncToInt(display * static_cast<double>(scale) + 0.55);
}

bool near(int position, int edge)
{
    return edge - 10 < position && position < edge + 10;
}

} // namespace

CropModel::CropModel(QRect previewArea) : m_area(previewArea), m_rect(previewArea)
{
    fitImageRect(m_area.width(), m_area.height());
}

void CropModel::setAspect(int numerator, int denominator)
{
    m_num = numerator;
    m_den = denominator;
}

bool CropModel::fitImageRect(int width, int height)
{
    if (width == 0 || height == 0 || (width == m_lastW && height == m_lastH))
        return false;
    m_lastW = width;
    m_lastH = height;
    const double a = static_cast<double>(width) / height;
    const QRect& p = m_area;
    QRect fitted;
    if (static_cast<double>(p.width()) / p.height() >= a)
        fitted = QRect(truncToInt((p.x() + p.width() / 2) - p.height() * double(width) / (2.0 * height)), p.y(),
                       truncToInt(p.height() * double(width) / height), p.height());
    else
        fitted = QRect(p.x(), truncToInt((p.y() + p.height() / 2) - p.width() * double(height) / (2.0 * width)),
                       p.width(), truncToInt(p.width() * double(height) / width));
    if (fitted == m_rect)
        return false;
    m_rect = fitted;
    m_scaleH = m_scaleV = 0;
    return true;
}

bool CropModel::takePicture(int frameWidth, int frameHeight)
{
    if (m_scaleH != 0 || m_scaleV != 0)
        return false;
    CropValues& v = m_source;
    if (v.top < 0 || v.right < 0 || v.left < 0 || v.bottom < 0 || v.top + v.bottom >= frameHeight ||
        v.left + v.right >= frameWidth)
        v = CropValues{};
    m_w = frameWidth;
    m_h = frameHeight;
    m_scaleH = m_rect.width() > 0 ? static_cast<float>(m_w) / m_rect.width() : 0.f;
    m_scaleV = m_rect.height() > 0 ? static_cast<float>(m_h) / m_rect.height() : 0.f;
    if (scaled())
        recomputeDisplay();
    m_remembered = m_source;
    m_painted = m_display;
    return true;
}

int& CropModel::source(int edge)
{
    switch (edge) {
    case CropTop:
        return m_source.top;
    case CropRight:
        return m_source.right;
    case CropLeft:
        return m_source.left;
    default:
        return m_source.bottom;
    }
}

int& CropModel::display(int edge)
{
    switch (edge) {
    case CropTop:
        return m_display.top;
    case CropRight:
        return m_display.right;
    case CropLeft:
        return m_display.left;
    default:
        return m_display.bottom;
    }
}

void CropModel::recomputeDisplay()
{
    m_display.top = toDisplay(m_source.top, m_scaleV);
    m_display.right = toDisplay(m_source.right, m_scaleH);
    m_display.left = toDisplay(m_source.left, m_scaleH);
    m_display.bottom = toDisplay(m_source.bottom, m_scaleV);
}

int CropModel::hover(QPoint at)
{
    for (bool& h : m_hover)
        h = false;
    const QRect& r = m_rect;
    const int xl = r.x() + m_display.left, xr = r.x() + r.width() - m_display.right;
    const int yt = r.y() + m_display.top, yb = r.y() + r.height() - m_display.bottom;
    const int px = at.x(), py = at.y();
    auto set = [this](bool l, bool rr, bool t, bool b, int shape) {
        m_hover[L] = l, m_hover[R] = rr, m_hover[T] = t, m_hover[B] = b;
        return shape;
    };
    if (near(px, xl) && near(py, yt))
        return set(true, false, true, false, Qt::SizeFDiagCursor);
    if (near(px, xl) && near(py, yb))
        return set(true, false, false, true, Qt::SizeBDiagCursor);
    if (near(px, xr) && near(py, yt))
        return set(false, true, true, false, Qt::SizeBDiagCursor);
    if (near(px, xr) && near(py, yb))
        return set(false, true, false, true, Qt::SizeFDiagCursor);
    if (near(px, xl) && yt <= py && py <= yb)
        return set(true, false, false, false, Qt::SizeHorCursor);
    if (near(px, xr) && yt <= py && py <= yb)
        return set(false, true, false, false, Qt::SizeHorCursor);
    if (near(py, yt) && xl <= px && px <= xr)
        return set(false, false, true, false, Qt::SizeVerCursor);
    if (near(py, yb) && xl <= px && px <= xr)
        return set(false, false, false, true, Qt::SizeVerCursor);
    if (xl < px && px < xr && yt < py && py < yb)
        return set(true, true, true, true, Qt::SizeAllCursor);
    return Qt::ArrowCursor;
}

void CropModel::press(QPoint at)
{
    m_press = at;
    m_last = at;
    for (int i = 0; i < 4; ++i)
        m_drag[i] = m_hover[i];
}

void CropModel::release()
{
    for (bool& d : m_drag)
        d = false;
}

bool CropModel::drag(QPoint at)
{
    if (!dragging())
        return false;
    m_last = at;
    const QRect& r = m_rect;
    const int w = r.width(), h = r.height();
    int cand[4] = {at.x() - r.x(), r.x() + w - at.x(), at.y() - r.y(), r.y() + h - at.y()};
    const bool move = moving();
    if (move) {
        const int dx = at.x() - m_press.x(), dy = at.y() - m_press.y();
        cand[L] = m_display.left + dx;
        cand[R] = m_display.right - dx;
        cand[T] = m_display.top + dy;
        cand[B] = m_display.bottom - dy;
        m_press = at;
        const bool refused = cand[L] < 0 || cand[R] < 0 || cand[T] < 0 || cand[B] < 0 ||
                             cand[L] > w + 1 - m_display.right - kMinimumWidth ||
                             cand[R] > w + 1 - m_display.left - kMinimumWidth ||
                             cand[T] > h + 1 - m_display.bottom - kMinimumHeight ||
                             cand[B] > h + 1 - m_display.top - kMinimumHeight;
        if (refused)
            return true;
    }
    const int edgeOf[4] = {CropLeft, CropRight, CropTop, CropBottom};
    for (int side = L; side <= B; ++side) {
        if (!m_drag[side])
            continue;
        int limit = 0;
        switch (side) {
        case L: limit = w - kMinimumWidth - m_display.right; break;
        case R: limit = w - kMinimumWidth - m_display.left; break;
        case T: limit = h - kMinimumHeight - m_display.bottom; break;
        default: limit = h - kMinimumHeight - m_display.top; break;
        }
        const int edge = edgeOf[side];
        int value = cand[side] < 0 ? 0 : cand[side];
        if (value > limit)
            value = limit < 0 ? 0 : limit;
        display(edge) = value;
        source(edge) = toSource(value, scaleOf(edge));
    }
    refreshValues(!move);
    return true;
}

bool CropModel::acceptsValue(int edge, int value) const
{
    const float s = scaleOf(edge);
    if (s <= 0)
        return false; // no picture yet: nothing to measure the value against
    const QRect& r = m_rect;
    switch (edge) {
    case CropTop:
        return truncToInt(value / double(s) + 0.5555) <= r.height() - m_display.bottom - kMinimumHeight;
    case CropRight:
        return toDisplay(value, s) < r.width() - m_display.left - kMinimumWidth;
    case CropLeft:
        return toDisplay(value, s) < r.width() - m_display.right - kMinimumWidth;
    default:
        return toDisplay(value, s) < r.height() - m_display.top - kMinimumHeight;
    }
}

void CropModel::stepEdge(int code)
{
    if (code < CropTopUp || code > CropBottomDown)
        return;
    const int edge = (code - CropTopUp) / 2; // top, right, left, bottom
    const bool up = (code - CropTopUp) % 2 == 0;
    int& value = source(edge);
    if (up) {
        if (acceptsValue(edge, value + 1))
            ++value;
    } else if (value > 0) {
        --value;
    }
    if (scaleOf(edge) > 0)
        display(edge) = toDisplay(value, scaleOf(edge));
    refreshValues(true);
}

void CropModel::applyEditValue(int code, int typed)
{
    if (code < CropTypedTop || code > CropTypedBottom)
        return;
    const int edge = code - CropTypedTop;
    int& value = source(edge);
    if (typed <= 0)
        value = 0;
    else if (acceptsValue(edge, typed))
        value = typed;
    if (scaleOf(edge) > 0)
        display(edge) = toDisplay(value, scaleOf(edge));
    refreshValues(true);
}

bool CropModel::acceptsCorrection(int edge, int value) const
{
    if (value < 0)
        return false;
    const QRect& r = m_rect;
    const float s = scaleOf(edge);
    const int shown = toDisplay(value, s);
    switch (edge) {
    case CropLeft:
        return shown < r.width() - m_display.right - kMinimumWidth;
    case CropRight:
        return shown < r.width() - m_display.left - kMinimumWidth;
    case CropTop:
        return shown < r.height() - m_display.bottom - kMinimumHeight;
    default:
        return shown < r.height() - m_display.top - kMinimumHeight;
    }
}

void CropModel::applyAspectCorrection()
{
    if (m_w == 0 || m_h == 0 || m_num == 0 || m_den == 0 || moving() || !scaled())
        return;
    const double ratio = static_cast<double>(m_num) / m_den;
    CropValues& v = m_source;
    const int cw = m_w - v.left - v.right, ch = m_h - v.top - v.bottom;
    const int dx = m_last.x() - m_press.x(), dy = m_last.y() - m_press.y();
    const bool vertical = std::abs(dy) > std::abs(dx);
    const int byHeight = truncToInt(ch * ratio + 0.5), byWidth = truncToInt(cw / ratio + 0.5);
    int edge = -1, value = 0;
    auto leftFollows = [&] { edge = CropLeft, value = m_w - v.right - byHeight; };
    auto rightFollows = [&] { edge = CropRight, value = m_w - v.left - byHeight; };
    auto topFollows = [&] { edge = CropTop, value = m_h - v.bottom - byWidth; };
    auto bottomFollows = [&] { edge = CropBottom, value = m_h - v.top - byWidth; };
    const bool l = m_drag[L], r = m_drag[R], t = m_drag[T], b = m_drag[B];
    if (l && t && !r && !b)
        vertical ? leftFollows() : topFollows();
    else if (l && b && !r && !t)
        vertical ? leftFollows() : bottomFollows();
    else if (r && t && !l && !b)
        vertical ? rightFollows() : topFollows();
    else if (r && b && !l && !t)
        vertical ? rightFollows() : bottomFollows();
    else if (ch != m_rememberedHeight)
        rightFollows();
    else if (cw != m_rememberedWidth)
        bottomFollows();
    if (edge >= 0) {
        if (acceptsCorrection(edge, value)) {
            source(edge) = value;
            display(edge) = toDisplay(value, scaleOf(edge));
        } else {
            m_source = m_remembered;
            recomputeDisplay();
        }
    }
    m_remembered = m_source;
    m_rememberedWidth = m_w - v.right - v.left;
    m_rememberedHeight = m_h - v.top - v.bottom;
}

void CropModel::refreshValues(bool applyAspect)
{
    if (applyAspect && !m_free)
        applyAspectCorrection();
    m_painted = m_display;
}
