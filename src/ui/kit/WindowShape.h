#pragma once
// Frameless translucent windows with rounded corners: where no compositing manager runs, the X
// server shows their transparent pixels black, so there a window is cut to the opaque part of
// its rim (the rounded corners and any clear border of its picture) instead. And whether the
// display's OpenGL is drawn by a graphics device.
class QImage;
class QRegion;
class QWidget;

// True while a compositing manager runs on the X display; true off X11 as well (nothing to cut).
bool compositorRunning();
// True when OpenGL on the display is drawn by a graphics device: the X server offers direct
// rendering and software drawing is not forced (LIBGL_ALWAYS_SOFTWARE); true off X11. Where it
// is false every context is drawn by the processor, the software rasterizer and its code
// generator loaded into the process.
bool displayRendersDirectly();
// The picture's rectangle less the transparent pixels (alpha below half) within depth pixels of
// its edges; the middle stays whole, whatever it holds.
QRegion rimShape(const QImage& picture, int depth);
// On a translucent window without a compositor, masks the rim its own rendering leaves
// transparent; with a compositor (or an opaque window) the mask is cleared.
void shapeCorners(QWidget& window);
