// Draws the studio's pictures from the picture table and checks that every picture the sources
// name is in it.
//
//   artgen draw  <pictures.table> <output folder>      writes <output folder>/<path> for every row
//   artgen check <pictures.table> <stamp> <source folder>...
//                fails when a source names a ":/res/transp/..." picture that the table lacks
//
// One look for everything: dark graphite surfaces with soft vertical gradients, rounded corners,
// a one-pixel light rim on top, and one blue accent for hover, selection and focus. Red marks
// what is live or destructive, green what confirms.
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextStream>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>
#include <QtGui/QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

namespace {

// The skin's colours.
const QColor kInk(0x0E, 0x10, 0x13);         // deepest background
const QColor kBody(0x1B, 0x1E, 0x23);        // window body
const QColor kRaised(0x2B, 0x2F, 0x36);      // raised controls
const QColor kRim(0x46, 0x4C, 0x57);         // outlines
const QColor kGlyph(0xE6, 0xE8, 0xEC);       // glyphs on controls
const QColor kGlyphDim(0x6A, 0x6F, 0x78);    // glyphs on disabled controls
const QColor kAccent(0x31, 0x6A, 0xC5);      // the one accent: hover and selection highlight
const QColor kAccentLight(0x5B, 0x93, 0xEA);
const QColor kLive(0xD9, 0x35, 0x2C);
const QColor kGo(0x2E, 0x9E, 0x48);
const QColor kAmber(0xEA, 0xC8, 0x1F);

enum class State { Normal, Hover, Pressed, Disabled };

struct Row {
    QString path;
    int width = 0;
    int height = 0;
    QString recipe;
    State state = State::Normal;
    QString arg;
    int line = 0;
};

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// The base colour of a control in a state: hover lifts it towards the accent's brightness,
// pressed sinks it, disabled greys it out.
QColor stateTone(const QColor& base, State s)
{
    switch (s) {
    case State::Hover: return base.lighter(135);
    case State::Pressed: return base.darker(135);
    case State::Disabled: return mix(QColor(0x26, 0x28, 0x2C), base, 0.15);
    default: return base;
    }
}

QColor glyphTone(State s) { return s == State::Disabled ? kGlyphDim : kGlyph; }

QPainterPath rounded(const QRectF& r, double radius)
{
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

// A raised surface: vertical gradient, rim, light top edge; pressed ones are lit from below.
void surface(QPainter& p, const QRectF& r, double radius, const QColor& base, State s)
{
    const QColor tone = stateTone(base, s);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    if (s == State::Pressed) {
        g.setColorAt(0, tone.darker(120));
        g.setColorAt(1, tone.lighter(115));
    } else {
        g.setColorAt(0, tone.lighter(s == State::Disabled ? 105 : 140));
        g.setColorAt(0.5, tone);
        g.setColorAt(1, tone.darker(125));
    }
    const QPainterPath body = rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), radius);
    p.fillPath(body, g);
    p.setPen(QPen(s == State::Hover ? kAccentLight : s == State::Disabled ? QColor(0x34, 0x37, 0x3C) : tone.darker(170),
                  1));
    p.drawPath(body);
    if (s != State::Pressed && s != State::Disabled && r.height() > 6) {
        p.setPen(QPen(withAlpha(Qt::white, 60), 1));
        p.drawLine(QPointF(r.left() + radius, r.top() + 1.5), QPointF(r.right() - radius, r.top() + 1.5));
    }
}

// A sunken well: darker towards the top, a dark rim and a faint light lower edge.
void well(QPainter& p, const QRectF& r, double radius, const QColor& base = kInk)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, base.darker(130));
    g.setColorAt(1, base.lighter(125));
    const QPainterPath body = rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), radius);
    p.fillPath(body, g);
    p.setPen(QPen(QColor(0x05, 0x06, 0x07), 1));
    p.drawPath(body);
    if (r.height() > 4) {
        p.setPen(QPen(withAlpha(Qt::white, 22), 1));
        p.drawLine(QPointF(r.left() + radius, r.bottom() - 0.5), QPointF(r.right() - radius, r.bottom() - 0.5));
    }
}

QPen glyphPen(const QColor& c, double w)
{
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void drawTick(QPainter& p, const QRectF& r, const QColor& c, double w)
{
    p.setPen(glyphPen(c, w));
    p.setBrush(Qt::NoBrush);
    QPolygonF tick;
    tick << QPointF(r.left() + r.width() * 0.15, r.top() + r.height() * 0.55)
         << QPointF(r.left() + r.width() * 0.42, r.top() + r.height() * 0.80)
         << QPointF(r.left() + r.width() * 0.88, r.top() + r.height() * 0.22);
    p.drawPolyline(tick);
}

void drawCross(QPainter& p, const QRectF& r, const QColor& c, double w)
{
    p.setPen(glyphPen(c, w));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void drawStar(QPainter& p, const QRectF& r, const QColor& c)
{
    QPolygonF star;
    const QPointF centre = r.center();
    const double outer = std::min(r.width(), r.height()) / 2, inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double rad = i % 2 ? inner : outer;
        star << QPointF(centre.x() + rad * std::cos(a), centre.y() + rad * std::sin(a));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(star);
}

void drawTriangle(QPainter& p, const QRectF& r, bool up, const QColor& c)
{
    QPolygonF t;
    if (up)
        t << QPointF(r.center().x(), r.top()) << r.bottomRight() << r.bottomLeft();
    else
        t << r.topLeft() << r.topRight() << QPointF(r.center().x(), r.bottom());
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(t);
}

void drawCamera(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const QRectF body(r.left(), r.top() + r.height() * 0.2, r.width() * 0.68, r.height() * 0.6);
    p.drawRoundedRect(body, 1.5, 1.5);
    QPolygonF lens;
    lens << QPointF(body.right() + 0.5, r.center().y()) << QPointF(r.right(), r.top() + r.height() * 0.2)
         << QPointF(r.right(), r.bottom() - r.height() * 0.2);
    p.drawPolygon(lens);
}

void drawScreen(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(glyphPen(c, std::max(1.2, r.width() / 12)));
    p.setBrush(Qt::NoBrush);
    const QRectF panel(r.left(), r.top(), r.width(), r.height() * 0.72);
    p.drawRoundedRect(panel, 1.5, 1.5);
    p.drawLine(QPointF(r.center().x(), panel.bottom()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left() + r.width() * 0.25, r.bottom()), QPointF(r.right() - r.width() * 0.25, r.bottom()));
}

void drawGamepad(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const QRectF pad(r.left(), r.top() + r.height() * 0.22, r.width(), r.height() * 0.56);
    p.drawRoundedRect(pad, pad.height() / 2, pad.height() / 2);
    p.setBrush(kInk);
    const double u = pad.height() / 6;
    const QPointF cross(pad.left() + pad.width() * 0.28, pad.center().y());
    p.drawRect(QRectF(cross.x() - u * 1.5, cross.y() - u / 2, u * 3, u));
    p.drawRect(QRectF(cross.x() - u / 2, cross.y() - u * 1.5, u, u * 3));
    p.drawEllipse(QPointF(pad.right() - pad.width() * 0.22, pad.center().y() - u), u * 0.7, u * 0.7);
    p.drawEllipse(QPointF(pad.right() - pad.width() * 0.34, pad.center().y() + u), u * 0.7, u * 0.7);
}

void drawSpeaker(QPainter& p, const QRectF& r, const QColor& c, bool muted)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPolygonF cone;
    const double w = r.width(), h = r.height();
    cone << QPointF(r.left(), r.top() + h * 0.35) << QPointF(r.left() + w * 0.22, r.top() + h * 0.35)
         << QPointF(r.left() + w * 0.5, r.top()) << QPointF(r.left() + w * 0.5, r.bottom())
         << QPointF(r.left() + w * 0.22, r.top() + h * 0.65) << QPointF(r.left(), r.top() + h * 0.65);
    p.drawPolygon(cone);
    if (muted) {
        drawCross(p, QRectF(r.left() + w * 0.64, r.top() + h * 0.3, w * 0.32, h * 0.4), kLive, std::max(1.2, w / 10));
    } else {
        p.setPen(glyphPen(c, std::max(1.0, w / 12)));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(r.left() + w * 0.3, r.top() + h * 0.2, w * 0.45, h * 0.6), -50 * 16, 100 * 16);
        p.drawArc(QRectF(r.left() + w * 0.25, r.top(), w * 0.7, h), -50 * 16, 100 * 16);
    }
}

void drawMagnifier(QPainter& p, const QRectF& r, const QColor& c, bool plus)
{
    const double d = r.width() * 0.68;
    const QRectF lens(r.left(), r.top(), d, d);
    p.setPen(glyphPen(c, std::max(1.5, r.width() / 9)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(lens);
    p.drawLine(QPointF(lens.right() - d * 0.12, lens.bottom() - d * 0.12), r.bottomRight());
    const QPointF m = lens.center();
    p.setPen(glyphPen(c, std::max(1.2, r.width() / 12)));
    p.drawLine(QPointF(m.x() - d * 0.22, m.y()), QPointF(m.x() + d * 0.22, m.y()));
    if (plus)
        p.drawLine(QPointF(m.x(), m.y() - d * 0.22), QPointF(m.x(), m.y() + d * 0.22));
}

void drawSliders(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(glyphPen(c, std::max(1.2, r.width() / 14)));
    for (int i = 0; i < 3; ++i) {
        const double x = r.left() + r.width() * (0.2 + 0.3 * i);
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const double knobs[3] = {0.65, 0.3, 0.55};
    for (int i = 0; i < 3; ++i) {
        const double x = r.left() + r.width() * (0.2 + 0.3 * i);
        p.drawRoundedRect(QRectF(x - r.width() * 0.11, r.top() + r.height() * knobs[i] - 2, r.width() * 0.22, 4), 1, 1);
    }
}

void drawLayers(QPainter& p, const QRectF& r, const QColor& c, bool threeD)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(glyphPen(c, std::max(1.2, r.width() / 14)));
    const QRectF back(r.left(), r.top(), r.width() * 0.7, r.height() * 0.7);
    const QRectF front(r.right() - r.width() * 0.7, r.bottom() - r.height() * 0.7, r.width() * 0.7, r.height() * 0.7);
    if (threeD) {
        p.setPen(glyphPen(QColor(0xE0, 0x40, 0x40), std::max(1.2, r.width() / 14)));
        p.drawRoundedRect(back, 2, 2);
        p.setPen(glyphPen(QColor(0x40, 0xD0, 0xE0), std::max(1.2, r.width() / 14)));
        p.drawRoundedRect(front, 2, 2);
    } else {
        p.drawRoundedRect(back, 2, 2);
        p.setBrush(withAlpha(c, 90));
        p.drawRoundedRect(front, 2, 2);
    }
}

void drawPalette(QPainter& p, const QRectF& r)
{
    const QColor colours[3] = {QColor(0xE0, 0x40, 0x40), QColor(0x40, 0xC0, 0x50), QColor(0x40, 0x80, 0xE0)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(withAlpha(colours[i], 200));
        const double a = -M_PI / 2 + i * 2 * M_PI / 3;
        const double rad = r.width() * 0.2;
        p.drawEllipse(QPointF(r.center().x() + rad * std::cos(a), r.center().y() + rad * std::sin(a)), r.width() * 0.3,
                      r.width() * 0.3);
    }
}

// Draws a named glyph into r.
void drawGlyph(QPainter& p, const QString& glyph, const QRectF& r, const QColor& c)
{
    const double w = std::max(1.3, std::min(r.width(), r.height()) / 6);
    if (glyph == "close") drawCross(p, r.adjusted(r.width() * 0.1, r.height() * 0.1, -r.width() * 0.1, -r.height() * 0.1), c, w);
    else if (glyph == "minimize") {
        p.setPen(glyphPen(c, w));
        p.drawLine(QPointF(r.left(), r.bottom() - w / 2), QPointF(r.right(), r.bottom() - w / 2));
    } else if (glyph == "star") drawStar(p, r, c);
    else if (glyph == "info") {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.12), w * 0.7, w * 0.7);
        p.drawRoundedRect(QRectF(r.center().x() - w / 2, r.top() + r.height() * 0.35, w, r.height() * 0.65), 0.5, 0.5);
    } else if (glyph == "up" || glyph == "down") drawTriangle(p, r, glyph == "up", c);
    else if (glyph == "camera") drawCamera(p, r, c);
    else if (glyph == "screen") drawScreen(p, r, c);
    else if (glyph == "game") drawGamepad(p, r, c);
    else if (glyph == "speaker") drawSpeaker(p, r, c, false);
    else if (glyph == "stop") {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(r, 2, 2);
    } else if (glyph == "mixer") drawSliders(p, r, c);
    else if (glyph == "zoomin" || glyph == "zoomout") drawMagnifier(p, r, c, glyph == "zoomin");
    else if (glyph == "mix2d" || glyph == "mix3d") drawLayers(p, r, c, glyph == "mix3d");
    else if (glyph == "color") drawPalette(p, r);
}

// ---- recipes ---------------------------------------------------------------------------------

void window(QPainter& p, const Row& row)
{
    const int header = row.arg.isEmpty() ? 60 : row.arg.toInt();
    const QRectF outer(0, 0, row.width, row.height);
    // A soft drop shadow in the transparent margin: rings growing darker towards the frame,
    // one pixel lower than it.
    for (int i = 0; i < 6; ++i)
        p.fillPath(rounded(outer.adjusted(i, i + 1, -i, std::min(0, 1 - i)), 14), withAlpha(Qt::black, 10 + i * 4));
    const QRectF frame = outer.adjusted(6, 6, -6, -6);
    const QPainterPath shape = rounded(frame, 10);
    QLinearGradient body(frame.topLeft(), frame.bottomLeft());
    body.setColorAt(0, kBody.lighter(115));
    body.setColorAt(1, kBody.darker(115));
    p.fillPath(shape, body);
    // Header band.
    p.save();
    p.setClipPath(shape);
    const QRectF band(frame.left(), frame.top(), frame.width(), std::min<double>(header - 6, frame.height()));
    QLinearGradient head(band.topLeft(), band.bottomLeft());
    head.setColorAt(0, QColor(0x34, 0x39, 0x42));
    head.setColorAt(1, QColor(0x20, 0x23, 0x29));
    p.fillRect(band, head);
    QLinearGradient accent(band.bottomLeft(), band.bottomRight());
    accent.setColorAt(0, withAlpha(kAccent, 0));
    accent.setColorAt(0.5, kAccentLight);
    accent.setColorAt(1, withAlpha(kAccent, 0));
    p.fillRect(QRectF(band.left(), band.bottom() - 1, band.width(), 1.5), accent);
    p.restore();
    p.setPen(QPen(QColor(0x4A, 0x50, 0x5B), 1));
    p.drawPath(shape);
    p.setPen(QPen(withAlpha(Qt::white, 30), 1));
    p.drawLine(QPointF(frame.left() + 10, frame.top() + 1.5), QPointF(frame.right() - 10, frame.top() + 1.5));
}

void logo(QPainter& p, const Row& row)
{
    // A broadcast mark (a dot with two waves) and the word beside it.
    const double h = row.height;
    p.setPen(Qt::NoPen);
    p.setBrush(kLive);
    p.drawEllipse(QPointF(h * 0.42, h / 2), h * 0.16, h * 0.16);
    p.setPen(glyphPen(kAccentLight, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(h * 0.12, h * 0.2, h * 0.6, h * 0.6), -55 * 16, 110 * 16);
    p.drawArc(QRectF(-h * 0.05, h * 0.05, h * 0.9, h * 0.9), -55 * 16, 110 * 16);
    QFont font("Liberation Sans");
    font.setPixelSize(static_cast<int>(h * 0.75));
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(font);
    p.setPen(kGlyph);
    p.drawText(QRectF(h * 1.05, 0, row.width - h, h), Qt::AlignVCenter | Qt::AlignLeft, "STREVIX");
}

void field(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    well(p, r, std::min(3.0, row.height / 4.0), row.state == State::Disabled ? QColor(0x08, 0x09, 0x0A) : QColor(0x12, 0x14, 0x17));
    if (row.state == State::Hover || row.state == State::Pressed) {
        p.setPen(QPen(row.state == State::Pressed ? kAccentLight : kAccent, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
}

void glyphButton(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    if (row.width <= 12) {   // bare arrows
        drawTriangle(p, r.adjusted(2, 3, -2, -3), row.arg == "up", glyphTone(row.state));
        return;
    }
    const bool destructive = row.arg == "close";
    // The panel's mode buttons stay pressed while their mode is on: that face is the accent,
    // rimmed light, so the mode on reads at a glance beside the others.
    const bool modeOn = (row.arg == "camera" || row.arg == "screen" || row.arg == "game") && row.state == State::Pressed;
    QColor base = kRaised;
    if (destructive && (row.state == State::Hover || row.state == State::Pressed))
        base = kLive.darker(130);
    if (modeOn)
        base = kAccent;
    surface(p, r, 4, base, row.state);
    if (modeOn) {
        p.setPen(QPen(kAccentLight, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), 4));
    }
    const double inset = std::min(r.width(), r.height()) * 0.28;
    QRectF g = r.adjusted(inset, inset, -inset, -inset);
    if (row.arg == "camera" || row.arg == "screen" || row.arg == "game" || row.arg == "speaker") {
        const double side = std::min(r.width(), r.height()) * 0.62;
        g = QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    }
    if (row.state == State::Pressed)
        g.translate(0, 1);
    drawGlyph(p, row.arg, g, glyphTone(row.state));
}

QColor buttonBase(const QString& colour)
{
    if (colour == "blue") return kAccent;
    if (colour == "green") return kGo;
    if (colour == "red") return kLive.darker(110);
    if (colour == "slate") return QColor(0x3A, 0x40, 0x4A);
    return QColor(0x3C, 0x40, 0x47);
}

void button(QPainter& p, const Row& row)
{
    surface(p, QRectF(0, 0, row.width, row.height), 4, buttonBase(row.arg), row.state);
}

void tab(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    QPainterPath shape;
    shape.addRoundedRect(r.adjusted(1.5, 0.5, -1.5, 6), 6, 6);
    p.save();
    p.setClipRect(r);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    const bool selected = row.state == State::Pressed;
    QColor top = selected ? QColor(0x3A, 0x40, 0x4A) : QColor(0x26, 0x29, 0x2F);
    if (row.state == State::Hover) top = QColor(0x30, 0x35, 0x3D);
    if (row.state == State::Disabled) top = QColor(0x1F, 0x21, 0x25);
    g.setColorAt(0, top);
    g.setColorAt(1, selected ? kBody.lighter(110) : top.darker(130));
    p.fillPath(shape, g);
    p.setPen(QPen(selected ? QColor(0x55, 0x5C, 0x68) : QColor(0x34, 0x38, 0x3F), 1));
    p.drawPath(shape);
    if (selected || row.state == State::Hover)
        p.fillRect(QRectF(6, 1, row.width - 12, 2), selected ? kAccentLight : withAlpha(kAccent, 150));
    p.restore();
}

void goLive(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    const QPointF c = r.center();
    const double R = std::min(r.width(), r.height()) / 2 - 4;
    // Outer ring.
    QRadialGradient ring(c, R);
    ring.setColorAt(0.80, QColor(0x30, 0x34, 0x3B));
    ring.setColorAt(1.0, QColor(0x14, 0x16, 0x19));
    p.setPen(QPen(QColor(0x05, 0x06, 0x07), 1));
    p.setBrush(ring);
    p.drawEllipse(c, R, R);
    QColor red = row.state == State::Disabled ? QColor(0x4A, 0x3A, 0x3A) : kLive;
    if (row.state == State::Hover) red = red.lighter(120);
    if (row.state == State::Pressed) red = red.darker(125);
    const double r2 = R * 0.86;
    QRadialGradient face(QPointF(c.x(), c.y() - r2 * (row.state == State::Pressed ? -0.3 : 0.45)), r2 * 1.3);
    face.setColorAt(0, red.lighter(150));
    face.setColorAt(0.6, red);
    face.setColorAt(1, red.darker(170));
    p.setPen(QPen(red.darker(220), 1.5));
    p.setBrush(face);
    p.drawEllipse(c, r2, r2);
    if (row.state != State::Disabled) {
        p.setPen(QPen(withAlpha(Qt::white, 70), 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - r2 * 0.8, c.y() - r2 * 0.85, r2 * 1.6, r2 * 1.3), 30 * 16, 120 * 16);
    }
    // A broadcast mark above the caption band (the caption is drawn between y 120 and height - 20).
    const QColor mark = row.state == State::Disabled ? QColor(0x80, 0x70, 0x70) : QColor(255, 255, 255, 235);
    const QPointF m(c.x(), r.top() + row.height * 0.40);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawEllipse(m, R * 0.09, R * 0.09);
    p.setPen(glyphPen(mark, 3.2));
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 2; ++i) {
        const double s = R * (0.17 + 0.14 * i);
        p.drawArc(QRectF(m.x() - s, m.y() - s, 2 * s, 2 * s), -40 * 16, 80 * 16);
        p.drawArc(QRectF(m.x() - s, m.y() - s, 2 * s, 2 * s), 140 * 16, 80 * 16);
    }
}

void selectItem(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    const QColor base = row.arg == "blue" ? kAccent : QColor(0x3A, 0x3F, 0x48);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, base.lighter(125));
    g.setColorAt(1, base.darker(115));
    p.fillPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), 3), g);
}

void badge(QPainter& p, const Row& row)
{
    // A pill with a tick at the left; the word is drawn by the program at x 20.
    const QRectF r(0, 0, row.width, row.height);
    const QColor base = row.state == State::Hover ? QColor(0x24, 0x2A, 0x33) : QColor(0x1A, 0x2E, 0x22);
    p.fillPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2), base);
    p.setPen(QPen(row.state == State::Hover ? QColor(0x05, 0x88, 0xD4) : kGo, 1));
    p.drawPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2));
    p.setPen(Qt::NoPen);
    p.setBrush(row.state == State::Hover ? QColor(0x05, 0x88, 0xD4) : kGo);
    p.drawEllipse(QPointF(9, r.center().y()), 5, 5);
    drawTick(p, QRectF(5.5, 3.5, 7, 7), Qt::white, 1.4);
}

void check(QPainter& p, const Row& row, bool round)
{
    const bool on = row.arg == "on";
    const double side = std::min(row.width, row.height) - 1;
    const QRectF box(0.5, (row.height - side) / 2, side, side);
    const double radius = round ? side / 2 : 3;
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    const bool disabled = row.state == State::Disabled;
    g.setColorAt(0, disabled ? QColor(0x1A, 0x1B, 0x1E) : QColor(0x0C, 0x0D, 0x10));
    g.setColorAt(1, disabled ? QColor(0x22, 0x24, 0x27) : QColor(0x24, 0x27, 0x2C));
    p.fillPath(rounded(box, radius), g);
    p.setPen(QPen(row.state == State::Hover ? kAccentLight : disabled ? QColor(0x35, 0x37, 0x3B) : kRim, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rounded(box, radius));
    if (!on)
        return;
    const QColor mark = disabled ? kGlyphDim : row.state == State::Hover ? kAccentLight.lighter(115) : kAccentLight;
    if (round) {
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawEllipse(box.center(), side * 0.24, side * 0.24);
    } else {
        drawTick(p, box.adjusted(3, 3, -3, -3), mark, 2.0);
    }
}

void skin(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0x2C, 0x30, 0x37));
    g.setColorAt(0.08, QColor(0x22, 0x25, 0x2B));
    g.setColorAt(1, QColor(0x12, 0x14, 0x17));
    p.fillRect(r, g);
    p.fillRect(QRectF(0, 0, row.width, 1), QColor(0x55, 0x5C, 0x68));
    p.fillRect(QRectF(0, 1, row.width, 1), withAlpha(kAccent, 120));
    if (row.arg != "main")
        return;
    // The clock face, under the bar's read-outs: the bar draws this picture just right of the
    // preview's place and its read-outs at these points of it (the clock 32,16 130x20; the frame
    // rate, bitrate and processor load from 47,48 to 220,67; the streaming state from 19,67),
    // with STOP from x 222. The preview draws its own picture and has no well here.
    well(p, QRectF(12, 9, 209, 32), 4, QColor(0x0A, 0x06, 0x06));
    well(p, QRectF(12, 44, 209, 44), 4, QColor(0x0A, 0x0B, 0x0D));
}

void bigButton(QPainter& p, const Row& row)
{
    const QRectF r(0.5, 0.5, row.width - 1, row.height - 1);
    const QColor base = row.arg == "stop" ? kLive.darker(120) : QColor(0x34, 0x38, 0x40);
    surface(p, r, 6, base, row.state);
    // The glyph sits above the caption band (the program draws the caption from y 36 to h - 10).
    const double side = 22;
    QRectF g(r.center().x() - side / 2, 8, side, side);
    if (row.arg == "stop")
        g = g.adjusted(3, 3, -3, -3);
    if (row.state == State::Pressed)
        g.translate(0, 1);
    drawGlyph(p, row.arg, g, glyphTone(row.state));
}

void combo(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    const QColor base = QColor(0x26, 0x29, 0x2F);
    surface(p, r, 4, base, row.state == State::Pressed ? State::Hover : row.state);
    // The arrow well on the right.
    const double aw = std::min(24.0, row.height * 1.1);
    const QRectF arrowBox(row.width - aw - 1, 1, aw, row.height - 2);
    p.fillRect(QRectF(arrowBox.left(), 3, 1, row.height - 6), withAlpha(Qt::black, 120));
    p.fillRect(QRectF(arrowBox.left() + 1, 3, 1, row.height - 6), withAlpha(Qt::white, 25));
    const double tw = row.height * 0.36;
    drawTriangle(p,
                 QRectF(arrowBox.center().x() - tw / 2, arrowBox.center().y() - tw * 0.3, tw, tw * 0.6),
                 row.state == State::Pressed, row.state == State::Disabled ? kGlyphDim : row.state == State::Hover ? kAccentLight : kGlyph);
}

void dropdown(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    surface(p, r, 3, QColor(0x30, 0x34, 0x3B), row.state);
    const double tw = row.height * 0.38;
    drawTriangle(p, QRectF(r.center().x() - tw / 2, r.center().y() - tw * 0.3, tw, tw * 0.6), false,
                 row.state == State::Hover ? kAccentLight : glyphTone(row.state));
}

void linkBar(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    QColor base = row.state == State::Hover ? QColor(0x24, 0x34, 0x4C) : row.state == State::Pressed ? QColor(0x1A, 0x26, 0x38) : QColor(0x1C, 0x1F, 0x24);
    p.fillPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), 3), base);
    p.setPen(QPen(row.state == State::Normal ? QColor(0x30, 0x34, 0x3A) : kAccent, 1));
    p.drawPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), 3));
}

void listBackground(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    p.fillPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), 5), QColor(0x11, 0x11, 0x11));
    p.setPen(QPen(QColor(0x3A, 0x3F, 0x48), 1));
    p.drawPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), 5));
}

QColor swatchColour(const QString& name)
{
    if (name == "white") return QColor(0xF2, 0xF2, 0xF2);
    if (name == "red") return QColor(0xFF, 0x18, 0x00);
    if (name == "yellow") return kAmber;
    if (name == "blue") return QColor(0x0F, 0x74, 0xE0);
    if (name == "green") return QColor(0x14, 0x94, 0x0E);
    return QColor();
}

void swatch(QPainter& p, const Row& row)
{
    const QRectF r(1.5, 1.5, row.width - 3, row.height - 3);
    if (row.arg == "status") {   // status dependent: a split of green, yellow and red
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, QColor(0x14, 0x94, 0x0E));
        g.setColorAt(0.5, kAmber);
        g.setColorAt(1, QColor(0xFF, 0x18, 0x00));
        p.fillPath(rounded(r, 3), g);
    } else {
        p.fillPath(rounded(r, 3), swatchColour(row.arg));
    }
    p.setPen(QPen(QColor(0, 0, 0, 180), 1));
    p.drawPath(rounded(r, 3));
}

void scrollArrow(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    surface(p, r.adjusted(1, 1, -1, -1), 3, QColor(0x2E, 0x32, 0x39), row.state);
    const double tw = row.width * 0.42;
    drawTriangle(p, QRectF(r.center().x() - tw / 2, r.center().y() - tw * 0.3, tw, tw * 0.6), row.arg == "up",
                 row.state == State::Hover ? kAccentLight : glyphTone(row.state));
}

void scrollHandle(QPainter& p, const Row& row)
{
    const QRectF r(2, 1, row.width - 4, row.height - 2);
    QColor base = row.state == State::Hover ? QColor(0x4A, 0x52, 0x5E) : row.state == State::Pressed ? kAccent : QColor(0x3C, 0x42, 0x4C);
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, base.lighter(125));
    g.setColorAt(1, base.darker(115));
    p.fillPath(rounded(r, std::min(4.0, r.width() / 2)), g);
    p.setPen(QPen(base.darker(160), 1));
    p.drawPath(rounded(r, std::min(4.0, r.width() / 2)));
    // Grip lines in the middle.
    p.setPen(QPen(withAlpha(Qt::white, 50), 1));
    for (int i = -1; i <= 1; ++i)
        p.drawLine(QPointF(r.left() + 3, r.center().y() + 3 * i), QPointF(r.right() - 3, r.center().y() + 3 * i));
}

void scrollGroove(QPainter& p, const Row& row)
{
    p.fillRect(QRectF(0, 0, row.width, row.height), QColor(0x0F, 0x10, 0x12));
    p.fillRect(QRectF(row.width / 2.0 - 1, 0, 2, row.height), QColor(0x23, 0x26, 0x2B));
}

void track(QPainter& p, const Row& row, bool fill)
{
    const bool horizontal = row.arg == "h";
    const double thick = std::max(4.0, (horizontal ? row.height : row.width) * 0.24);
    QRectF bar = horizontal ? QRectF(2, (row.height - thick) / 2, row.width - 4, thick)
                            : QRectF((row.width - thick) / 2, 2, thick, row.height - 4);
    if (fill) {
        QLinearGradient g(bar.topLeft(), horizontal ? bar.topRight() : bar.bottomLeft());
        g.setColorAt(0, horizontal ? kAccent.darker(120) : kAccentLight);
        g.setColorAt(1, horizontal ? kAccentLight : kAccent.darker(120));
        p.fillPath(rounded(bar, thick / 2), g);
        return;
    }
    well(p, bar, thick / 2, QColor(0x0A, 0x0B, 0x0D));
    // Ticks along the track.
    p.setPen(QPen(QColor(0x3A, 0x3F, 0x48), 1));
    const int ticks = 10;
    for (int i = 0; i <= ticks; ++i) {
        if (horizontal) {
            const double x = bar.left() + bar.width() * i / ticks;
            p.drawLine(QPointF(x, bar.bottom() + 2), QPointF(x, bar.bottom() + (i % 5 ? 3 : 5)));
        } else {
            const double y = bar.top() + bar.height() * i / ticks;
            p.drawLine(QPointF(bar.right() + 2, y), QPointF(bar.right() + (i % 5 ? 3 : 5), y));
        }
    }
}

void knob(QPainter& p, const Row& row)
{
    const QRectF r(1, 1, row.width - 2, row.height - 2);
    const QColor base = row.state == State::Pressed ? kAccent : QColor(0x5A, 0x60, 0x6B);
    surface(p, r, std::min(4.0, std::min(r.width(), r.height()) / 3), base, row.state == State::Pressed ? State::Hover : row.state);
    p.setPen(QPen(row.state == State::Disabled ? kGlyphDim : withAlpha(Qt::white, 180), 1));
    if (row.width >= row.height)   // a vertical slider's handle: a line across
        p.drawLine(QPointF(r.left() + 4, r.center().y()), QPointF(r.right() - 4, r.center().y()));
    else
        p.drawLine(QPointF(r.center().x(), r.top() + 4), QPointF(r.center().x(), r.bottom() - 4));
}

// The LED colour at fraction t of a meter (0 at the quiet end, 1 at the loud end).
QColor meterColour(double t)
{
    if (t < 0.62) return mix(QColor(0x16, 0xA0, 0x3A), QColor(0x6C, 0xD0, 0x2A), t / 0.62);
    if (t < 0.85) return mix(QColor(0xD8, 0xD0, 0x20), QColor(0xF0, 0x9A, 0x18), (t - 0.62) / 0.23);
    return QColor(0xE8, 0x2E, 0x22);
}

void meter(QPainter& p, const Row& row)
{
    const bool vertical = row.arg.startsWith("v");
    const QString look = row.arg.mid(2);
    const int length = vertical ? row.height : row.width;
    p.fillRect(QRectF(0, 0, row.width, row.height), QColor(0x07, 0x08, 0x09));
    // Segments of 3 pixels with a 1-pixel gap, filled to the very last row or column.
    for (int pos = 0; pos < length; pos += 4) {
        const double t = vertical ? 1.0 - (pos + 1.5) / length : (pos + 1.5) / length;
        QColor c = meterColour(t);
        if (look == "dark") c = mix(QColor(0x30, 0x33, 0x38), QColor(0x70, 0x74, 0x7A), t);
        if (look == "off") c = mix(QColor(0x07, 0x08, 0x09), c, 0.18);
        const int seg = std::min(3, length - pos);
        if (vertical)
            p.fillRect(QRectF(1, pos, row.width - 2, seg), c);
        else
            p.fillRect(QRectF(pos, 1, seg, row.height - 2), c);
    }
}

void peak(QPainter& p, const Row& row)
{
    p.fillRect(QRectF(0, 0, row.width, row.height), row.arg == "dim" ? QColor(0x50, 0x54, 0x5A) : QColor(0xF4, 0xF6, 0xF8));
}

void plate(QPainter& p, const Row& row) { well(p, QRectF(0, 0, row.width, row.height), 5, QColor(0x12, 0x14, 0x17)); }

// An overload lamp: the normal picture is the lit one (an enabled lamp tells an overload), the
// hover picture the dark one that a disabled lamp shows.
void lamp(QPainter& p, const Row& row)
{
    const QRectF r(0.5, 0.5, row.width - 1, row.height - 1);
    const bool lit = row.state == State::Normal;
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, lit ? QColor(0xFF, 0x6A, 0x5A) : QColor(0x3A, 0x16, 0x14));
    g.setColorAt(1, lit ? QColor(0xC8, 0x1E, 0x14) : QColor(0x22, 0x0C, 0x0B));
    p.fillPath(rounded(r, 3), g);
    p.setPen(QPen(QColor(0x05, 0x05, 0x05), 1));
    p.drawPath(rounded(r, 3));
}

void rowBackground(QPainter& p, const Row& row)
{
    const QRectF r(0.5, 0.5, row.width - 1, row.height - 1);
    const bool selected = row.state == State::Pressed;
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, selected ? QColor(0x24, 0x34, 0x4C) : QColor(0x24, 0x27, 0x2D));
    g.setColorAt(1, selected ? QColor(0x1A, 0x24, 0x34) : QColor(0x1A, 0x1C, 0x21));
    p.fillPath(rounded(r, 5), g);
    p.setPen(QPen(selected ? kAccent : QColor(0x35, 0x39, 0x40), 1));
    p.drawPath(rounded(r, 5));
}

void toggle(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    const bool on = row.arg == "on";
    surface(p, r, 5, on ? QColor(0x2A, 0x45, 0x6E) : QColor(0x30, 0x34, 0x3B), row.state);
    // A status light at the left edge (the icons sit at (0, 0) over it).
    const QColor led = row.state == State::Disabled ? QColor(0x3A, 0x3C, 0x40) : on ? kAccentLight : QColor(0x1A, 0x1C, 0x20);
    p.setPen(Qt::NoPen);
    p.setBrush(led);
    p.drawRoundedRect(QRectF(r.right() - 8, r.center().y() - 5, 3, 10), 1.5, 1.5);
}

void mute(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    const bool on = row.arg == "on";
    surface(p, r, 4, on ? QColor(0x5A, 0x22, 0x20) : QColor(0x30, 0x34, 0x3B), row.state);
    const double side = std::min(r.width(), r.height()) * 0.6;
    drawSpeaker(p, QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side), glyphTone(row.state), on);
}

void readout(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    well(p, r, 3, row.state == State::Disabled ? QColor(0x14, 0x15, 0x17) : QColor(0x08, 0x0A, 0x0C));
    if (row.state == State::Hover) {
        p.setPen(QPen(kAccent, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
}

void frame(QPainter& p, const Row& row)
{
    const QRectF r(0.5, 0.5, row.width - 1, row.height - 1);
    p.fillRect(QRectF(0, 0, row.width, row.height), Qt::transparent);
    p.setPen(QPen(QColor(0x05, 0x06, 0x07), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 3, 3);
    p.setPen(QPen(QColor(0x4A, 0x50, 0x5B), 1));
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 2, 2);
    if (row.width > 40)
        p.fillRect(QRectF(2.5, 2.5, row.width - 5, row.height - 5), QColor(0x06, 0x07, 0x08));
}

void line(QPainter& p, const Row& row) { p.fillRect(QRectF(0, 0, row.width, row.height), QColor(0x3A, 0x3F, 0x48)); }

void scene(QPainter& p, const Row& row)
{
    // A little desktop or game picture behind the cursor-highlight preview.
    const QRectF r(0, 0, row.width, row.height);
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    if (row.arg == "game") {
        sky.setColorAt(0, QColor(0x2A, 0x1C, 0x4A));
        sky.setColorAt(1, QColor(0x8A, 0x3A, 0x3A));
        p.fillRect(r, sky);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x14, 0x10, 0x1C));
        QPolygonF hills;
        hills << QPointF(0, row.height) << QPointF(0, row.height * 0.7) << QPointF(row.width * 0.3, row.height * 0.5)
              << QPointF(row.width * 0.55, row.height * 0.72) << QPointF(row.width * 0.8, row.height * 0.45)
              << QPointF(row.width, row.height * 0.6) << QPointF(row.width, row.height);
        p.drawPolygon(hills);
    } else {
        sky.setColorAt(0, QColor(0x1E, 0x4A, 0x78));
        sky.setColorAt(1, QColor(0x0E, 0x24, 0x40));
        p.fillRect(r, sky);
        p.fillRect(QRectF(0, row.height - 10, row.width, 10), QColor(0x20, 0x22, 0x26));
        p.fillRect(QRectF(12, 14, 40, 30), QColor(0xD8, 0xDC, 0xE2));
        p.fillRect(QRectF(12, 14, 40, 5), kAccent);
        p.fillRect(QRectF(60, 30, 46, 36), QColor(0xC8, 0xCC, 0xD2));
        p.fillRect(QRectF(60, 30, 46, 5), QColor(0x50, 0x56, 0x60));
    }
}

void icon(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    const QString& a = row.arg;
    p.setRenderHint(QPainter::Antialiasing);
    if (a == "warning") {
        QPolygonF t;
        t << QPointF(r.center().x(), 3) << QPointF(r.right() - 2, r.bottom() - 4) << QPointF(2, r.bottom() - 4);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, kAmber.lighter(115));
        g.setColorAt(1, QColor(0xE0, 0x90, 0x10));
        QPainterPath path;
        path.addPolygon(t);
        path.closeSubpath();
        p.setPen(QPen(QColor(0x50, 0x30, 0x00), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(g);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x16, 0x00));
        p.drawRoundedRect(QRectF(r.center().x() - 2.5, 15, 5, 17), 2, 2);
        p.drawEllipse(QPointF(r.center().x(), 37), 3, 3);
    } else if (a == "tick" || a == "tickgreen" || a == "tickdim") {
        drawTick(p, r.adjusted(1, 1, -1, -1), a == "tick" ? kGlyph : a == "tickgreen" ? QColor(0x3C, 0xD0, 0x5A) : kGlyphDim, 2.2);
    } else if (a == "cross" || a == "crossred") {
        drawCross(p, r.adjusted(2, 2.5, -2, -2.5), a == "cross" ? kGlyph : QColor(0xFF, 0x50, 0x40), 2.0);
    } else if (a == "plus") {
        p.setPen(glyphPen(kGlyph, 2.2));
        p.drawLine(QPointF(r.center().x(), 2), QPointF(r.center().x(), r.bottom() - 2));
        p.drawLine(QPointF(2, r.center().y()), QPointF(r.right() - 2, r.center().y()));
    } else if (a == "arrow") {
        p.setPen(glyphPen(kGlyph, 2.0));
        p.drawLine(QPointF(2, r.center().y()), QPointF(r.right() - 3, r.center().y()));
        p.drawLine(QPointF(r.right() - 7, r.center().y() - 4), QPointF(r.right() - 3, r.center().y()));
        p.drawLine(QPointF(r.right() - 7, r.center().y() + 4), QPointF(r.right() - 3, r.center().y()));
    } else if (a == "star") {
        drawStar(p, r.adjusted(0.5, 0.5, -0.5, -0.5), kAmber);
    } else if (a == "input" || a == "inputdim") {
        const QColor c = a == "input" ? kGlyph : QColor(0x20, 0x22, 0x26);
        drawCamera(p, r.adjusted(1, 2, -1, -2), c);
    } else if (a.startsWith("status-")) {
        const QString s = a.mid(7);
        QColor c = s == "red" ? QColor(0xFF, 0x30, 0x20) : s == "green" ? QColor(0x14, 0xB0, 0x20)
                 : s == "yellow" ? kAmber : s == "orange" ? QColor(0xF0, 0x80, 0x10) : QColor(0x20, 0xC0, 0x40);
        QRadialGradient g(QPointF(r.center().x() - 1.5, r.center().y() - 1.5), row.width * 0.6);
        g.setColorAt(0, c.lighter(160));
        g.setColorAt(1, c.darker(120));
        p.setPen(QPen(c.darker(200), 1));
        p.setBrush(g);
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        if (s == "perfect")
            drawTick(p, r.adjusted(3, 3, -3, -3), Qt::white, 1.4);
        else if (s == "green" || s == "yellow") {
            p.setPen(glyphPen(s == "yellow" ? QColor(0x30, 0x20, 0x00) : Qt::white, 1.4));
            p.drawLine(QPointF(r.center().x(), 5.5), QPointF(r.center().x(), 9.5));
            p.drawPoint(QPointF(r.center().x(), 3.5));
        } else {
            p.setPen(glyphPen(Qt::white, 1.4));
            p.drawLine(QPointF(r.center().x(), 3), QPointF(r.center().x(), 7.5));
            p.drawPoint(QPointF(r.center().x(), 10));
        }
    } else if (a == "pro") {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(0xF2, 0xC6, 0x3A));
        g.setColorAt(1, QColor(0xC0, 0x86, 0x10));
        p.setPen(QPen(QColor(0x50, 0x36, 0x00), 1));
        p.setBrush(g);
        p.drawRoundedRect(r.adjusted(1.5, 5.5, -1.5, -5.5), 3, 3);
        drawStar(p, QRectF(r.center().x() - 5, r.center().y() - 5, 10, 10), QColor(0x40, 0x28, 0x00));
    } else if (a == "sdi" || a == "hdmi" || a == "svideo" || a == "analog") {
        // A connector seen from the front: a metal body with the socket's shape.
        const QRectF body = r.adjusted(2, 2, -2, -2);
        QLinearGradient g(body.topLeft(), body.topRight());
        g.setColorAt(0, QColor(0x9A, 0xA0, 0xA8));
        g.setColorAt(0.5, QColor(0xD8, 0xDC, 0xE0));
        g.setColorAt(1, QColor(0x80, 0x86, 0x8E));
        p.setPen(QPen(QColor(0x30, 0x33, 0x38), 1));
        p.setBrush(g);
        p.drawRoundedRect(body, 3, 3);
        p.setBrush(QColor(0x10, 0x12, 0x14));
        if (a == "hdmi") {
            QPolygonF s;
            const double cx = body.center().x(), y0 = body.top() + body.height() * 0.3;
            s << QPointF(cx - 11, y0) << QPointF(cx + 11, y0) << QPointF(cx + 11, y0 + 6) << QPointF(cx + 8, y0 + 10)
              << QPointF(cx - 8, y0 + 10) << QPointF(cx - 11, y0 + 6);
            p.drawPolygon(s);
        } else if (a == "analog") {
            for (int i = 0; i < 2; ++i) {
                const QPointF c(body.center().x(), body.top() + body.height() * (0.3 + 0.4 * i));
                p.setBrush(i ? QColor(0xC0, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
                p.drawEllipse(c, 8, 8);
                p.setBrush(QColor(0x10, 0x12, 0x14));
                p.drawEllipse(c, 3, 3);
            }
        } else {
            const QPointF c(body.center().x(), body.top() + body.height() * 0.4);
            p.drawEllipse(c, 8, 8);
            p.setBrush(QColor(0xD0, 0xB0, 0x40));
            p.drawEllipse(c, a == "sdi" ? 2.5 : 1.5, a == "sdi" ? 2.5 : 1.5);
        }
    } else if (a == "automix") {
        drawSliders(p, r.adjusted(4, 6, -2, -6), kGlyph);
    } else if (a == "headphone") {
        p.setPen(glyphPen(kGlyph, 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(5, 6, 15, 16), 0, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(kGlyph);
        p.drawRoundedRect(QRectF(4, 13, 4, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(17, 13, 4, 7), 1.5, 1.5);
    } else if (a == "game") {
        drawGamepad(p, r.adjusted(1, 1, -1, -1), kGlyph);
    } else if (a == "camera") {
        drawCamera(p, r.adjusted(1, 1, -1, -1), kGlyph);
    } else if (a == "highlight") {
        QRadialGradient g(r.center(), row.width / 2.0);
        g.setColorAt(0, QColor(0xFF, 0xE0, 0x30, 150));
        g.setColorAt(0.7, QColor(0xFF, 0xD0, 0x20, 90));
        g.setColorAt(1, QColor(0xFF, 0xD0, 0x20, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(r);
    } else if (a == "cursor") {
        QPolygonF arrow;
        arrow << QPointF(4, 2) << QPointF(4, 24) << QPointF(9.5, 19) << QPointF(13.5, 28) << QPointF(17, 26.5)
              << QPointF(13, 17.5) << QPointF(20, 17.5);
        p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        p.drawPolygon(arrow);
    } else if (a == "app" || a == "trayon" || a == "trayoff") {
        const QColor base = a == "trayon" ? kLive : a == "trayoff" ? QColor(0x50, 0x55, 0x5E) : kAccent;
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, base.lighter(130));
        g.setColorAt(1, base.darker(130));
        p.setPen(QPen(base.darker(200), 1));
        p.setBrush(g);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), row.width / 5.0, row.width / 5.0);
        const QPointF m = r.center();
        const double s = row.width / 48.0;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(m, 5 * s, 5 * s);
        p.setPen(glyphPen(Qt::white, std::max(1.3, 3.5 * s)));
        p.setBrush(Qt::NoBrush);
        for (int i = 1; i <= 2; ++i) {
            const double rad = (6 + 6 * i) * s;
            p.drawArc(QRectF(m.x() - rad, m.y() - rad, 2 * rad, 2 * rad), -40 * 16, 80 * 16);
            p.drawArc(QRectF(m.x() - rad, m.y() - rad, 2 * rad, 2 * rad), 140 * 16, 80 * 16);
        }
    }
}

void progress(QPainter& p, const Row& row)
{
    const QRectF r(0, 0, row.width, row.height);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kAccentLight.lighter(120));
    g.setColorAt(0.5, kAccent);
    g.setColorAt(1, kAccent.darker(140));
    p.fillPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), row.height / 2.0), g);
    // Diagonal stripes give the bar its motion look.
    p.save();
    p.setClipPath(rounded(r, row.height / 2.0));
    p.setPen(QPen(withAlpha(Qt::white, 28), row.height / 2.0));
    for (int x = -row.height; x < row.width + row.height; x += row.height * 2)
        p.drawLine(QPointF(x, row.height), QPointF(x + row.height, 0));
    p.restore();
}

using Recipe = std::function<void(QPainter&, const Row&)>;

const std::map<QString, Recipe>& recipes()
{
    static const std::map<QString, Recipe> table = {
        {"window", window},
        {"logo", logo},
        {"field", field},
        {"glyphbtn", glyphButton},
        {"button", button},
        {"tab", tab},
        {"golive", goLive},
        {"selitem", selectItem},
        {"badge", badge},
        {"check", [](QPainter& p, const Row& r) { check(p, r, false); }},
        {"radio", [](QPainter& p, const Row& r) { check(p, r, true); }},
        {"skin", skin},
        {"bigbtn", bigButton},
        {"combo", combo},
        {"dropdown", dropdown},
        {"linkbar", linkBar},
        {"listbg", listBackground},
        {"swatch", swatch},
        {"sarrow", scrollArrow},
        {"shandle", scrollHandle},
        {"sgroove", scrollGroove},
        {"track", [](QPainter& p, const Row& r) { track(p, r, false); }},
        {"trackfill", [](QPainter& p, const Row& r) { track(p, r, true); }},
        {"knob", knob},
        {"meter", meter},
        {"peak", peak},
        {"plate", plate},
        {"lamp", lamp},
        {"row", rowBackground},
        {"toggle", toggle},
        {"mute", mute},
        {"readout", readout},
        {"frame", frame},
        {"line", line},
        {"scene", scene},
        {"icon", icon},
        {"progress", progress},
    };
    return table;
}

bool parseState(const QString& word, State& state)
{
    static const std::map<QString, State> states = {
        {"n", State::Normal}, {"h", State::Hover}, {"p", State::Pressed}, {"d", State::Disabled}};
    const auto it = states.find(word);
    if (it == states.end())
        return false;
    state = it->second;
    return true;
}

bool readTable(const QString& path, std::vector<Row>& rows)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "artgen: cannot read %s\n", qPrintable(path));
        return false;
    }
    QTextStream in(&file);
    std::set<QString> seen;
    bool ok = true;
    for (int number = 1; !in.atEnd(); ++number) {
        const QString text = in.readLine().trimmed();
        if (text.isEmpty() || text.startsWith('#'))
            continue;
        const QStringList cells = text.split(QRegularExpression("\\s+"));
        Row row;
        row.line = number;
        bool wOk = false, hOk = false;
        if (cells.size() >= 5) {
            row.path = cells[0];
            row.width = cells[1].toInt(&wOk);
            row.height = cells[2].toInt(&hOk);
            row.recipe = cells[3];
            row.arg = cells.size() > 5 ? cells[5] : QString();
        }
        if (cells.size() < 5 || !wOk || !hOk || row.width < 1 || row.height < 1 || !parseState(cells[4], row.state)
            || !recipes().count(row.recipe)) {
            std::fprintf(stderr, "%s:%d: bad picture row: %s\n", qPrintable(path), number, qPrintable(text));
            ok = false;
            continue;
        }
        if (!seen.insert(row.path).second) {
            std::fprintf(stderr, "%s:%d: %s is listed twice\n", qPrintable(path), number, qPrintable(row.path));
            ok = false;
        }
        rows.push_back(row);
    }
    return ok;
}

int draw(const QString& tablePath, const QString& outDir)
{
    std::vector<Row> rows;
    if (!readTable(tablePath, rows))
        return 1;
    for (const Row& row : rows) {
        QImage image(row.width, row.height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            recipes().at(row.recipe)(painter, row);
        }
        const QString target = outDir + "/" + row.path;
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!image.convertToFormat(QImage::Format_ARGB32).save(target, "PNG")) {
            std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}

// Every ":/res/transp/<name>.png" (or .qss) that a source or style sheet names must be a row of
// the table or a file of extra/ beside it. Folder prefixes and names that code completes at run
// time (they end in "/" or "_") are not names of a picture and are skipped.
int check(const QString& tablePath, const QString& stampPath, const QStringList& sourceDirs)
{
    std::vector<Row> rows;
    if (!readTable(tablePath, rows))
        return 1;
    std::set<QString> known;
    for (const Row& row : rows)
        known.insert(row.path);
    const QString extraDir = QFileInfo(tablePath).absolutePath() + "/extra/";
    const QRegularExpression literal(QStringLiteral(":/res/transp/([A-Za-z0-9_./-]*)"));
    int missing = 0;
    for (const QString& dir : sourceDirs) {
        QDirIterator it(dir, {"*.cpp", "*.h", "*.qss"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QFile source(file);
            if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            const QString text = QString::fromUtf8(source.readAll());
            for (auto m = literal.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                const QString name = match.captured(1);
                const bool complete = name.endsWith(".png") || name.endsWith(".qss");
                if (!complete || known.count(name) || QFileInfo::exists(extraDir + name))
                    continue;
                const int lineNo = static_cast<int>(text.left(match.capturedStart()).count('\n')) + 1;
                std::fprintf(stderr, "%s:%d: picture \":/res/transp/%s\" is not in %s\n", qPrintable(file), lineNo,
                             qPrintable(name), qPrintable(tablePath));
                ++missing;
            }
        }
    }
    if (missing)
        return 1;
    QFile stamp(stampPath);
    if (!stamp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    stamp.write(QByteArray::number(static_cast<qlonglong>(known.size())) + " pictures\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == "draw")
        return draw(args[2], args[3]);
    if (args.size() >= 5 && args[1] == "check")
        return check(args[2], args[3], args.mid(4));
    std::fprintf(stderr, "usage: artgen draw <pictures.table> <output folder>\n"
                         "       artgen check <pictures.table> <stamp> <source folder>...\n");
    return 2;
}
