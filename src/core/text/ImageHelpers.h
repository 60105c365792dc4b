#pragma once

// Image helpers of the skinned windows. They need QtGui: a target that calls them links
// Qt6::Gui (the rest of the core does not).
class QImage;
class QPainter;
class QPaintDevice;
class QString;

// A picture from a file; one compiled in (a ":/" path) is decoded once, and later calls share
// that decoded copy (drawing into a shared copy detaches it first, as for any QImage). A
// missing or undecodable picture is a null image.
QImage loadPicture(const QString& path);

// A copy of src with height newHeight: the top and bottom halves are kept and the middle row
// repeated (or the middle cut out when the result is shorter).
QImage stretchImageVertically(const QImage& src, int newHeight);

// A small icon with text drawn at double size and scaled down smoothly.
QImage renderTextIcon(const QString& text, int x, int y, int pixelSize, const QString& family, bool italic,
                      bool bold, unsigned argb);

// Draws the whole image scaled into the rectangle.
void drawImageInRect(QPainter& painter, const QImage& image, int x, int y, int width, int height);

// Nine-slice scaling: corners kept, edges stretched along their length, centre both ways.
QImage scaleNineSlice(const QImage& src, int width, int height, int left, int top, int right, int bottom);
QImage buildNineSliceImage(const QImage& src, int width, int height, int horizontal, int vertical);

// Framed window background and edit-field frame from the compiled-in skin images.
QImage buildCustomWindowBackground(int width, int height, int extra);
void paintCustomWindowLogo(QPaintDevice* device);
QImage buildEditFrame(int width, int height);
