#include "dialogs/devices/DeviceDialogStyle.h"

#include "ui/kit/Button.h"
#include "ui/kit/TextStyle.h"

#include <QImage>

namespace devices_style {

QFont arialFont(int pixelSize, bool bold)
{
    QFont font("Arial");
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QPalette whiteTextPalette(QPalette palette)
{
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(255, 255, 255));
    palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(255, 255, 255));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    return palette;
}

void captionAccept(Button* button, const QString& text)
{
    button->setCaptionWithIcon(text, &styleIconButtonCaptionLarge, &styleIconButtonCaption,
                               ":/res/transp/Icon/mark_norm.png", ":/res/transp/Icon/mark_norm.png");
}

void captionCancel(Button* button, const QString& text)
{
    button->setCaptionWithIcon(text, &styleIconButtonCaptionLarge, &styleIconButtonCaption,
                               ":/res/transp/Icon/cross_norm.png", ":/res/transp/Icon/cross_norm.png");
}

Button* makeCloseButton(QWidget* window, int x, int y)
{
    auto* button = new Button(window);
    const QImage normal(":/res/transp/close.png");
    button->setImages(normal, QImage(":/res/transp/close_h.png"), QImage(":/res/transp/close_p.png"),
                      QImage(":/res/transp/close_d.png"));
    button->setGeometry(x, y, normal.width(), normal.height());
    return button;
}

} // namespace devices_style
