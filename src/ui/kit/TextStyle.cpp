#include "ui/kit/TextStyle.h"

#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstdlib>

TextStyle::TextStyle(int pixelSize, const QString& family, bool italic, bool bold, bool doubleSize, unsigned color,
                     unsigned shadowColor, bool shadow, int shadowDx, int shadowDy)
    : m_pixelSize(pixelSize), m_family(family), m_italic(italic), m_bold(bold), m_doubleSize(doubleSize),
      m_color(color), m_shadowColor(shadowColor), m_shadow(shadow), m_shadowDx(doubleSize ? 2 * shadowDx : shadowDx),
      m_shadowDy(doubleSize ? 2 * shadowDy : shadowDy)
{
}

TextStyle TextStyle::withColor(unsigned color) const
{
    TextStyle copy = *this;
    copy.m_color = color;
    return copy;
}

QImage TextStyle::renderText(const QString& text) const
{
    const int size = m_doubleSize ? 2 * m_pixelSize : m_pixelSize;
    QFont font(m_family);
    font.setItalic(m_italic);
    font.setStretch(100);
    font.setBold(m_bold);
    font.setPixelSize(size > 0 ? size : 1);
    const QColor textColor = QColor::fromRgb(m_color | 0xFF000000u);
    const QColor shadowColor = QColor::fromRgb(m_shadowColor | 0xFF000000u);

    // Measure where the text lands when anchored at the origin.
    QImage scratch(15, 15, QImage::Format_ARGB32);
    scratch.fill(0);
    QRect bounds;
    {
        QPainter painter(&scratch);
        painter.setFont(font);
        painter.setPen(textColor);
        painter.drawText(QRect(0, 0, 16, 16), Qt::AlignLeft, text, &bounds);
    }
    int width = bounds.width(), height = bounds.height();
    int tx = 0, ty = 0, sx = m_shadowDx, sy = m_shadowDy;
    if (m_shadow) {
        width += std::abs(m_shadowDx);
        height += std::abs(m_shadowDy);
        if (m_shadowDx < 0) {
            tx = -m_shadowDx;
            sx = 0;
        }
        if (m_shadowDy < 0) {
            ty = -m_shadowDy;
            sy = 0;
        }
    }
    QImage out(width, height, QImage::Format_ARGB32);
    out.fill(0);
    {
        QPainter painter(&out);
        painter.setFont(font);
        if (m_shadowColor != 0) {
            painter.setPen(shadowColor);
            painter.drawText(QRect(sx, sy, width, height), Qt::AlignLeft, text);
        }
        painter.setPen(textColor);
        painter.drawText(QRect(tx, ty, width, height), Qt::AlignLeft, text);
    }
    if (m_doubleSize)
        out = out.scaled((width - 1) / 2, (height - 1) / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out;
}

namespace {
const QString kArial = QStringLiteral("Arial");
constexpr unsigned kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kGrey = 0xFF999999u;
} // namespace

const TextStyle styleCheckCaption(10, kArial, false, true, true, kGrey, kBlack, false, 0, 0);
const TextStyle styleCheckCaptionBright(10, kArial, false, true, true, kWhite, kBlack, false, 0, 0);
const TextStyle styleFieldLabel(10, kArial, false, true, true, kGrey, kBlack, false, 0, 0);
const TextStyle styleSmallWhiteLabel(10, kArial, false, true, true, kWhite, kBlack, false, 0, 0);
const TextStyle styleSectionLabel(11, kArial, false, true, true, kGrey, kBlack, false, 0, 0);
const TextStyle styleWindowTitle(11, kArial, false, true, true, kWhite, kBlack, false, 0, 0);
const TextStyle stylePromptLabel(12, kArial, false, true, true, kWhite, kBlack, false, 0, 0);
const TextStyle styleHeading(12, kArial, false, true, true, kWhite, kBlack, true, 1, 1);
const TextStyle styleLargeTitle(14, kArial, false, true, true, kWhite, kBlack, false, 0, 0);
const TextStyle styleButtonCaption(10, kArial, false, true, true, kWhite, kBlack, true, 1, 1);
const TextStyle styleButtonCaptionLarge(11, kArial, false, true, true, kWhite, kBlack, true, 1, 1);
const TextStyle styleButtonCaptionDark(11, kArial, false, true, true, kBlack, kBlack, false, 0, 0);
const TextStyle styleSmallButtonCaption(9, kArial, false, true, true, kWhite, kBlack, true, 1, 1);
const TextStyle styleSmallButtonCaptionDisabled(9, kArial, false, true, true, 0xFF888888u, kBlack, false, 0, 0);
const TextStyle styleGoLiveCaption(13, kArial, false, true, true, kWhite, kBlack, true, 1, 1);
const TextStyle styleIconButtonCaption(10, kArial, false, true, true, kWhite, 0x30202020u, true, 0, -1);
const TextStyle styleIconButtonCaptionLarge(11, kArial, false, true, true, kWhite, 0x30202020u, true, 0, -1);
const TextStyle styleIconButtonCaptionGrey(11, kArial, false, true, true, 0xFF333333u, 0, false, 0, 0);
const TextStyle styleTabCaption(11, kArial, false, true, true, kWhite, kBlack, false, 0, 0);
const TextStyle styleLostSignal(35, kArial, false, true, true, kWhite, kBlack, false, 0, 0);
const TextStyle styleCertified(9, kArial, false, true, false, kWhite, kBlack, false, 0, 0);
const TextStyle styleCertifiedHover(9, kArial, false, true, false, 0xFF0588D4u, kBlack, false, 0, 0);
const TextStyle styleStatusGreen(10, kArial, false, true, true, 0xFF14940Eu, kBlack, true, 0, 1);
const TextStyle styleStatusRed(10, kArial, false, true, true, 0xFFFF1800u, kBlack, true, 0, 1);
const TextStyle styleStatusYellow(10, kArial, false, true, true, 0xFFEAC81Fu, kBlack, true, 0, 1);
