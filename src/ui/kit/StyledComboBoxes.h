#pragma once
// Ordinary QComboBoxes skinned by the compiled-in combo style sheets, all sharing one Windows
// style; the big ones paint the current item's icon at the right end of the field.
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QComboBox>

class QFontMetrics;

class QComboBoxRightIcon : public QComboBox {
    Q_OBJECT
public:
    explicit QComboBoxRightIcon(QWidget* parent) : QComboBox(parent) {}
    ~QComboBoxRightIcon() override;

    // Where the text and the icon land in an edit field: the icon's box at the right end (icon
    // width + 4 wide), the text in what is left of the field.
    static void splitEditField(const QRect& field, const QSize& iconSize, Qt::LayoutDirection direction,
                               QRect& iconBox, QRect& textBox);
    // The text as the closed combo shows it in width pixels: whole when it fits; otherwise a
    // closing group in brackets (a row's bitrate, which the list and the tool tip still show)
    // gives way first, and what is left is cut with an ellipsis only when it is still too long.
    static QString fittedText(const QString& text, const QFontMetrics& metrics, int width);
    // The font the closed combo shows the text in: its own when the text without its bracketed
    // tail fits in width pixels, else the largest smaller size of it (down to
    // kSmallestFittedPixelSize) in which it does; its own when none does (fittedText then cuts).
    static constexpr int kSmallestFittedPixelSize = 8;
    static QFont fittedFont(const QString& text, const QFont& font, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A small combo of the dialogs; its window owns it through the parent.
QComboBox* createComboBox(QWidget* parent, bool editable);
// A big combo of the main panel, icon at the right, icons 24 x 24.
QComboBoxRightIcon* createBigComboBox(QWidget* parent, bool editable);
