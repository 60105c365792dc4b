#pragma once
// A QSlider whose look is a style sheet it writes from one groove picture and the handle
// pictures. While dragged it snaps to a chosen value; every value change runs the handler that
// the owner stores in valueChangedHandler (not owned).
#include <QtWidgets/QSlider>

class HandledEvent;

class Slider : public QSlider {
    Q_OBJECT
public:
    Slider(Qt::Orientation orientation, QWidget* parent);

    void setGrooveImage(const QString& path);
    // The second picture is measured but never shown; the third shows while dragged.
    void setHandleImages(const QString& normal, const QString& second, const QString& dragged, const QString& disabled);
    // A dragged value closer than distance to value jumps to it.
    void setSnap(int value, int distance);

    HandledEvent* valueChangedHandler = nullptr;

    int grooveLength() const { return m_grooveLength; }
    int handleExtent() const { return m_handleExtent; }
    const QString& currentHandle() const { return m_currentHandle; }

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onCarriagePressed();
    void onCarriageReleased();
    void onValueChanged(int value);

private:
    enum Slot { Groove, HandleNormal, HandleSecond, HandleDragged, HandleDisabled, SlotCount };
    void loadImage(const QString& path, Slot slot);
    void rebuildStyleSheet();

    int m_grooveLength = 0;
    int m_handleExtent = 0;
    int m_snapValue = 0;
    int m_snapDistance = 0;
    bool m_dragging = false;
    QString m_paths[SlotCount];
    QString m_currentHandle;
};
