#include "ui/kit/CertifiedBadge.h"

#include "ui/kit/TextStyle.h"

#include <QPainter>

QImage makeCertifiedBadge(bool hover, const QString& word)
{
    QImage badge(hover ? QStringLiteral(":/res/transp/button/sertified/sertified_h.png")
                       : QStringLiteral(":/res/transp/button/sertified/sertified.png"));
    if (badge.isNull())
        return badge;
    badge = badge.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&badge);
    painter.drawImage(20, 1, styleCertified.renderText(word));
    return badge;
}
