#pragma once
// Fonts, palettes and captions the device dialogs share.
#include <QFont>
#include <QPalette>

class Button;
class QString;

namespace devices_style {

QFont arialFont(int pixelSize, bool bold);
// White text while active or inactive, grey when disabled.
QPalette whiteTextPalette(QPalette palette);
// The green accepting and red cancelling buttons of the dialogs, caption beside their icon.
void captionAccept(Button* button, const QString& text);
void captionCancel(Button* button, const QString& text);
// The close cross in its four states, at its own size.
Button* makeCloseButton(QWidget* window, int x, int y);

} // namespace devices_style
