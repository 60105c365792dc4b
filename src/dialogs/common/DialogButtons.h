#pragma once
// The coloured 20-pixel button pictures the dialogs share, and a button made from them.
#include "ui/kit/Button.h"

#include <QRect>

// normal, hover, pressed, disabled
inline constexpr const char* kGreenButtonPictures[] = {
    ":/res/transp/button/button_green_20h/normal.png", ":/res/transp/button/button_green_20h/hight.png",
    ":/res/transp/button/button_green_20h/pressed.png", ":/res/transp/button/button_green_20h/disabled.png"};
inline constexpr const char* kBlueButtonPictures[] = {
    ":/res/transp/button/button_blue_20h/normal.png", ":/res/transp/button/button_blue_20h/hight.png",
    ":/res/transp/button/button_blue_20h/pressed.png", ":/res/transp/button/button_blue_20h/disabled.png"};
inline constexpr const char* kRedButtonPictures[] = {
    ":/res/transp/button/button_red_20h/normal.png", ":/res/transp/button/button_red_20h/hight.png",
    ":/res/transp/button/button_red_20h/pressed.png", ":/res/transp/button/button_red_20h/disabled.png"};

// A button of the four pictures, nine-sliced to the rectangle.
inline Button* makeScaledButton(QWidget* window, const char* const (&pictures)[4], const QRect& geometry)
{
    auto* button = new Button(window);
    button->setImages(pictures[0], pictures[1], pictures[2], pictures[3]);
    button->setGeometryScaled(geometry.x(), geometry.y(), geometry.width(), geometry.height());
    return button;
}
