#pragma once
// The crop of the cropping box: four values in device-frame pixels (top, right, left, bottom),
// their counterparts in preview pixels, the picture rectangle inside the preview area, and the
// rules of the edits: dragging edges, corners or the whole rectangle, arrow steps, typed
// values, and the aspect the crop keeps while no modifier key is held. No locking and no
// widgets: the window guards it with its frame lock.
#include <QPoint>
#include <QRect>

enum CropEdge : int { CropTop = 0, CropRight = 1, CropLeft = 2, CropBottom = 3 };

// The arrow and edit action codes of the cropping box's buttons.
enum CropAction : int {
    CropClose = 0,
    CropSave = 1,
    CropCancel = 2,
    CropTopUp = 3,
    CropTopDown = 4,
    CropRightUp = 5,
    CropRightDown = 6,
    CropLeftUp = 7,
    CropLeftDown = 8,
    CropBottomUp = 9,
    CropBottomDown = 10,
    CropRepeatFirst = 11, // 11 to 18: auto-repeat of the step (code - 8)
    CropRepeatLast = 18,
    CropRepeatStop = 19,
    CropTypedTop = 20, // 20 to 23: the typed value of an edge's edit
    CropTypedRight = 21,
    CropTypedLeft = 22,
    CropTypedBottom = 23,
};

struct CropValues {
    int top = 0, right = 0, left = 0, bottom = 0;
    bool operator==(const CropValues&) const = default;
};

class CropModel {
public:
    static constexpr int kMinimumWidth = 30;
    static constexpr int kMinimumHeight = 30;

    explicit CropModel(QRect previewArea = QRect(45, 83, 480, 360));

    void setCropValues(const CropValues& values) { m_source = values; }
    const CropValues& cropValues() const { return m_source; }
    const CropValues& displayValues() const { return m_display; }
    const CropValues& paintedValues() const { return m_painted; }
    void setAspect(int numerator, int denominator);
    int aspectNumerator() const { return m_num; }
    int aspectDenominator() const { return m_den; }

    // Fits the picture rectangle to a frame's size; true when the rectangle changed (the scales
    // are then reset until the next picture).
    bool fitImageRect(int width, int height);
    const QRect& pictureRect() const { return m_rect; }
    const QRect& previewArea() const { return m_area; }
    // A picture of the device's frame size arrived. Returns true when the scales were taken
    // anew (stored values that leave no picture are reset then).
    bool takePicture(int frameWidth, int frameHeight);
    int frameWidth() const { return m_w; }
    int frameHeight() const { return m_h; }
    float horizontalScale() const { return m_scaleH; }
    float verticalScale() const { return m_scaleV; }

    // Mouse: the cursor shape (Qt::CursorShape) for a hover, a press, a left release, a move
    // while pressed (returns false when no drag is under way).
    int hover(QPoint at);
    void press(QPoint at);
    void release();
    bool drag(QPoint at);
    bool dragging() const { return m_drag[0] || m_drag[1] || m_drag[2] || m_drag[3]; }

    // An arrow step (CropTopUp .. CropBottomDown) and a typed value (CropTypedTop ..).
    void stepEdge(int code);
    void applyEditValue(int code, int value);
    void applyAspectCorrection();
    // The aspect correction unless asked not to or a modifier is held; the painted values then
    // follow the display values.
    void refreshValues(bool applyAspect);
    void setFreeAspect(bool on) { m_free = on; }
    bool freeAspect() const { return m_free; }

private:
    enum Side { L = 0, R = 1, T = 2, B = 3 };
    bool moving() const { return m_drag[L] && m_drag[R] && m_drag[T] && m_drag[B]; }
    int& source(int edge);
    int& display(int edge);
    float scaleOf(int edge) const { return edge == CropTop || edge == CropBottom ? m_scaleV : m_scaleH; }
    bool scaled() const { return m_scaleH > 0 && m_scaleV > 0; }
    void recomputeDisplay();
    bool acceptsValue(int edge, int value) const;
    bool acceptsCorrection(int edge, int value) const;

    QRect m_area;
    QRect m_rect;
    int m_lastW = -1, m_lastH = -1;
    int m_w = 0, m_h = 0;
    float m_scaleH = 0, m_scaleV = 0;
    CropValues m_source, m_display, m_painted, m_remembered;
    int m_rememberedWidth = 0, m_rememberedHeight = 0;
    int m_num = 0, m_den = 0;
    bool m_free = false;
    bool m_hover[4] = {};
    bool m_drag[4] = {};
    QPoint m_press;
    QPoint m_last;
};
