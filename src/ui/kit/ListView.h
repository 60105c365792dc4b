#pragma once
// A transparent QListView with white text, the skin's blue hover and a skinned vertical scroll
// bar; given scroll-bar pictures it takes the bar's height and pins the bar to its right edge.
#include <QtWidgets/QListView>

class ScrollBar;

class ListView : public QListView {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent);
    ~ListView() override;

    void setSubLineImages(const QString& normal, const QString& hover, const QString& pressed, const QString& disabled);
    void setAddLineImages(const QString& normal, const QString& hover, const QString& pressed, const QString& disabled);
    void setHandleImages(const QString& normal, const QString& hover, const QString& pressed, const QString& disabled);
    void setGrooveImage(const QString& path);
    void fitScrollBar();
    void setGeometry(int x, int y, int w, int h);
    void setGeometry(const QRect& rect);

    bool hasCustomScrollBar() const { return m_customPictures; }
    ScrollBar* scrollBar() const { return m_scrollBar; }
    int scrollBarHeight() const;
    void setListPalette(const QPalette& palette);
    QRect rectForIndex(const QModelIndex& index) const { return QListView::rectForIndex(index); }
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScrollBar* m_scrollBar = nullptr;
    bool m_customPictures = false;
    QPalette m_palette;
};
