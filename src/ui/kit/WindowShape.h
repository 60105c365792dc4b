#pragma once
// Frameless translucent windows with rounded corners: where no compositing manager runs, the X
// server shows their transparent pixels black, so there a window is cut to the opaque part of
// its rim (the rounded corners and any clear border of its picture) instead.
class QImage;
class QRegion;
class QWidget;

// True while a compositing manager runs on the X display; true off X11 as well (nothing to cut).
bool compositorRunning();
// The picture's rectangle less the transparent pixels (alpha below half) within depth pixels of
// its edges; the middle stays whole, whatever it holds.
QRegion rimShape(const QImage& picture, int depth);
// On a translucent window without a compositor, masks the rim its own rendering leaves
// transparent; with a compositor (or an opaque window) the mask is cleared.
void shapeCorners(QWidget& window);
