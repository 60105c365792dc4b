#pragma once
// The skin's scroll bar: a QScrollBar styled entirely by a style sheet it writes from its
// pictures (groove; handle, sub-line and add-line arrows in four states each) and their sizes,
// and rewrites as the mouse moves to show hover and press feedback on the arrows and handle.
#include <QtWidgets/QScrollBar>

class ScrollBar : public QScrollBar {
    Q_OBJECT
public:
    // The picture slots, state order normal, hover, pressed, disabled.
    enum Part { SubLine, AddLine, Handle, PartCount };
    enum State { Normal, Hover, Pressed, Disabled, StateCount };

    ScrollBar(Qt::Orientation orientation, QWidget* owner);
    ~ScrollBar() override;

    void setSubLineImages(const QString& normal, const QString& hover, const QString& pressed, const QString& disabled);
    void setAddLineImages(const QString& normal, const QString& hover, const QString& pressed, const QString& disabled);
    void setHandleImages(const QString& normal, const QString& hover, const QString& pressed, const QString& disabled);
    void setGrooveImage(const QString& path);
    void setGeometry(int x, int y, int w, int h);
    // Sizes the bar to its groove and writes its style sheet.
    void updateStyleSheet();

    int grooveLength() const { return m_grooveLength; }
    int handleMinimum() const { return m_handleMinimum; }
    int subLineLength() const { return m_subLineLength; }
    int addLineLength() const { return m_addLineLength; }
    const QString& currentPicture(Part part) const { return m_current[part]; }
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void sliderChange(SliderChange change) override;

private slots:
    void onCarriagePressed();
    void onCarriageReleased();

private:
    void setPartImages(Part part, const QString (&paths)[StateCount]);
    // Measures one picture into the lengths; groove when part is PartCount.
    void measure(const QString& path, int part);
    void show(Part part, State state);
    void showAllNormal();
    void updatePartStates(const QMouseEvent& event);
    bool horizontal() const { return orientation() == Qt::Horizontal; }

    QWidget* m_owner;
    int m_grooveLength = 0;
    int m_handleMinimum = 0;
    int m_subLineLength = 0;
    int m_addLineLength = 0;
    QString m_groove;
    QString m_current[PartCount];
    QString m_pictures[PartCount][StateCount];
    bool m_leftDown = false;
    bool m_hoverTracking = true;
};
