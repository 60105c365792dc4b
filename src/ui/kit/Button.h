#pragma once
// The skin's push button: four prepared pictures (normal, hover, pressed, disabled) fill the
// widget; a caption is rendered into them once with a text style, or painted at run time.
// Clicks, presses and releases reach Qt signals and, for controllers that are not Qt objects,
// three optional callbacks that the button keeps but never owns. Keys never press it.
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>

#include <functional>
#include <string>
#include <vector>

class HandledEvent;
class TextStyle;

class Button : public QAbstractButton {
    Q_OBJECT
public:
    // Horizontal and vertical placement of the run-time caption.
    enum TextAlign { AlignStart = 0, AlignCentre = 1, AlignEnd = 2 };

    explicit Button(QWidget* parent);
    ~Button() override;

    void setClickedHandler(HandledEvent* handler) { m_clicked = handler; }
    void setPressedHandler(HandledEvent* handler) { m_pressed = handler; }
    void setReleasedHandler(HandledEvent* handler) { m_released = handler; }

    // Loads the four state pictures (a failed load keeps that state's picture) and sizes the
    // button to the normal one. Pictures from files are decoded when first drawn or asked for,
    // and the captions drawn into them then.
    void setImages(const std::string& normal, const std::string& hover, const std::string& pressed,
                   const std::string& disabled);
    void setImages(const QImage& normal, const QImage& hover, const QImage& pressed, const QImage& disabled);
    // Reloads each picture from its path (when it has one; when first drawn) and nine-slices it to
    // w x h with 6-pixel borders, then places the button. Captions drawn into the pictures are lost.
    void setGeometryScaled(int x, int y, int w, int h);
    void setOverlayImage(const QImage& image, int x, int y);
    void setRightIcon(const QIcon& icon);

    void setFont(const QFont& font) { m_font = font; }
    const QFont& labelFont() const { return m_font; }
    void setTextColor(const QColor& color) { m_textColor = color; }
    void setTextOffset(const QPoint& offset) { m_textOffset = offset; }
    void setTextAlignment(int align) { m_hAlign = align; }
    void setTextRightMargin(int margin) { m_textRightMargin = margin; }
    void setLabel(const QString& label) { m_label = label; }
    QString label() const { return m_label; }

    // Captions rendered into the four pictures (which must be set already; drawn once they are
    // decoded).
    void setCaption(const QString& text, const TextStyle* style, const TextStyle* disabledStyle = nullptr);
    void setCaption(const QString& text, int left, int right, int top, int bottom, const TextStyle* style,
                    const TextStyle* disabledStyle = nullptr);
    void setCaptionWithIcon(const QString& text, const TextStyle* style, const TextStyle* disabledStyle,
                            const QString& iconPath, const QString& disabledIconPath = QString());
    void setCaptionStyles(const QString& text, const TextStyle& style, unsigned normal, unsigned hover,
                          unsigned pressed, unsigned disabled);

    // The state picture a paint would show now.
    const QImage& currentImage();
    const QImage& stateImage(int state) const;
    const QImage& overlayImage() const { return m_overlay; }
    QPoint overlayPosition() const { return m_overlayPos; }
    QSize sizeHint() const override;

    // Width left for the run-time caption: less the right margin, 66 for a right icon, 25 for a
    // left icon and the text offset.
    int captionSpace() const;
    // The run-time caption fitted to the available width: cut to its first N characters and
    // "..." when it does not fit (N from the ratio of the width less 10 to the text's width).
    static QString fitCaption(const QString& text, int textWidth, int available);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private slots:
    void slotClicked(bool checked);
    void slotPressed();
    void slotReleased();

private:
    enum State { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3, StateCount = 4 };
    void drawOnStates(const QImage& picture, QPoint at, bool disabledToo);
    // Decodes the pictures from their files at the button's size and draws what was asked for
    // meanwhile, when they have not been yet.
    void decodePictures() const;
    // Runs the drawing into the pictures now, or once they are decoded.
    void whenDecoded(std::function<void()> draw);

    HandledEvent* m_pressed = nullptr;
    HandledEvent* m_released = nullptr;
    HandledEvent* m_clicked = nullptr;
    mutable QImage m_images[StateCount];
    const QImage* m_current = nullptr;
    // Pictures from files not decoded yet, the size they are sliced to, the drawings waiting.
    mutable bool m_decoded = true;
    QSize m_sliceSize;
    mutable std::vector<std::function<void()>> m_waitingDraws;
    QString m_label;
    std::string m_paths[StateCount];
    QFont m_font;
    QColor m_textColor;
    QPoint m_textOffset;
    QImage m_overlay;
    QPoint m_overlayPos;
    int m_textRightMargin = 0;
    QIcon m_rightIcon;
    int m_hAlign = AlignStart;
    int m_vAlign = AlignCentre;
    bool m_hover = false;
};

// The checkable variant: tab headers and two-state toggles. Checked shows the pressed picture.
class EmbeddedButton : public Button {
    Q_OBJECT
public:
    explicit EmbeddedButton(QWidget* parent) : Button(parent) { setCheckable(true); }
};
