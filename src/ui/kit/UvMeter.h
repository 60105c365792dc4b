#pragma once
// The audio level meter: a level bar and a peak mark over a background, all from pictures. The
// owner sets the values (decibels in the mixer) and calls update(); the meter only draws.
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class UvMeter : public QWidget {
    Q_OBJECT
public:
    // orientation values
    enum Orientation { Horizontal = 0, Vertical = 1 };

    explicit UvMeter(QWidget* parent);

    void setLevel(double level) { m_level = level; }
    void setPeak(double peak) { m_peak = peak; }
    double level() const { return m_level; }
    double peak() const { return m_peak; }
    void setGrey(bool grey) { m_grey = grey; }
    void setOrientation(int orientation) { m_orientation = orientation; }
    void setMinimum(double minimum) { m_minimum = minimum; }
    void setMaximum(double maximum) { m_maximum = maximum; }

    void setLevelImage(const QImage& image) { m_levelImage = image; }
    void setBackgroundImage(const QImage& image) { m_background = image; }
    void setGreyLevelImage(const QImage& image) { m_greyLevel = image; }
    void setPeakImage(const QImage& image) { m_peakImage = image; }
    void setGreyPeakImage(const QImage& image) { m_greyPeak = image; }

    // Where the level ends: the rows (vertical, counted up from the bottom) or columns
    // (horizontal) of the level picture that are lit, 0 to its height or width.
    int levelExtent() const;
    // Top row (vertical) or left column (horizontal) of the peak mark, even, inside the picture.
    int peakPosition() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool vertical() const { return m_orientation == Vertical; }
    // The share of the range at v; 0 for an empty range.
    double share(double v) const;

    double m_minimum = -42.0;
    double m_maximum = 12.0;
    double m_level = -99.0;
    double m_peak = -99.0;
    bool m_grey = false;
    int m_orientation = Horizontal;
    QImage m_levelImage;
    QImage m_background;
    QImage m_greyLevel;
    QImage m_peakImage;
    QImage m_greyPeak;
};
