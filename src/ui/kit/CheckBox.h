#pragma once
// A check box drawn from six pictures, with an optional caption and an extra picture laid over
// it; a change of state runs the controller's handler, which the box keeps but never owns.
#include <QtGui/QImage>
#include <QtWidgets/QCheckBox>

#include <memory>
#include <string>

class HandledEvent;
class TextStyle;

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    // The six pictures, in the order setImages takes them.
    enum Picture { Checked, CheckedHover, CheckedDisabled, Unchecked, UncheckedHover, UncheckedDisabled, PictureCount };

    explicit CheckBox(QWidget* parent);
    ~CheckBox() override;

    void setStateChangedHandler(HandledEvent* handler) { m_handler = handler; }

    void setImages(const std::string& checked, const std::string& checkedHover, const std::string& checkedDisabled,
                   const std::string& unchecked, const std::string& uncheckedHover,
                   const std::string& uncheckedDisabled);
    // Nine-slices the six pictures to width x height (6-pixel borders).
    void scaleImages(int width, int height);
    void setExtraImage(const QString& path);
    void setExtraImage(const QImage& image);
    // The caption 3 pixels right of the box, centred on it vertically, as the extra picture.
    void setCaption(const QString& text, const TextStyle& style);
    // The text of the caption last set (it is drawn as a picture, so the box's text() is empty).
    const QString& captionText() const { return m_captionText; }
    // Paints a picture into the six pictures at (x, y).
    void drawOverlay(const QString& path, int x, int y);
    // Renders the caption into the pictures: white (or the colour) with an optional black shadow
    // on the enabled ones, dark grey on the disabled ones; x or y -1 centres it past the margin.
    void setCaptionStyled(const QString& text, int x, int y, int marginX, int marginY, int pixelSize,
                          const QString& family, bool italic, bool bold, unsigned colour, bool shadow);
    // Grows (never shrinks) to the current picture, the button text and the extra picture.
    void fitToContent();

    // The picture a paint would show now.
    Picture currentPicture() const;
    const QImage& image(Picture which) const { return m_images[which]; }
    const QImage* extraImage() const { return m_extra.get(); }
    QSize sizeHint() const override { return size(); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void slotStateChanged(int state);

private:
    bool cursorInside() const;

    HandledEvent* m_handler = nullptr;
    QString m_captionText;
    QImage m_images[PictureCount];
    Picture m_current = Unchecked;
    std::unique_ptr<QImage> m_extra;
    QPoint m_extraPos;
};
