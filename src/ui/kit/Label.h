#pragma once
// A QLabel that paints a picture under its text, with the skin's grey text. It only grows.
#include <QtGui/QImage>
#include <QtWidgets/QLabel>

class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent);

    void setImage(const QString& path);
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void growToImage();

    QImage m_image;
    QPalette m_palette;
};
