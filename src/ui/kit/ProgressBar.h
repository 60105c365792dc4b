#pragma once
// A bar painted by cropping one picture to the current value. The owner writes minimum, maximum
// and value and calls update().
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent);

    // Loads the picture and takes its size.
    void setImage(const QString& path);
    // Width of the picture shown: the share of value within [minimum, maximum], held to the
    // picture; nothing for an empty range.
    int shownWidth() const;
    QSize sizeHint() const override { return m_image.size(); }

    int minimum = 0;
    int maximum = 100;
    int value = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};
