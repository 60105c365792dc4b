#include "ui/kit/ListView.h"

#include "ui/kit/ScrollBar.h"

ListView::ListView(QWidget* parent) : QListView(parent)
{
    setMouseTracking(true);
    setStyleSheet("QListView {border: none;}QListView::item:selected {background: transparent;color: white;border: "
                  "0px solid #316AC5;}QListView::item:hover {background: #316AC5;}");
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(QColor(255, 255, 255, 0)));
    pal.setBrush(QPalette::Base, QBrush(QColor(255, 255, 255, 0)));
    pal.setBrush(QPalette::Text, QBrush(QColor(255, 255, 255, 255)));
    setPalette(pal);
    m_scrollBar = new ScrollBar(Qt::Vertical, this);
    setVerticalScrollBar(m_scrollBar);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollBar->setGeometry(m_scrollBar->x(), m_scrollBar->y(), 0, 0);
    m_palette = palette();
}

// The scroll bar is a child of the view's scroll-bar container; Qt deletes it with the view.
ListView::~ListView() = default;

void ListView::setSubLineImages(const QString& normal, const QString& hover, const QString& pressed,
                                const QString& disabled)
{
    m_scrollBar->setSubLineImages(normal, hover, pressed, disabled);
    m_customPictures = true;
    fitScrollBar();
}

void ListView::setAddLineImages(const QString& normal, const QString& hover, const QString& pressed,
                                const QString& disabled)
{
    m_scrollBar->setAddLineImages(normal, hover, pressed, disabled);
    m_customPictures = true;
    fitScrollBar();
}

void ListView::setHandleImages(const QString& normal, const QString& hover, const QString& pressed,
                               const QString& disabled)
{
    m_scrollBar->setHandleImages(normal, hover, pressed, disabled);
    m_customPictures = true;
    fitScrollBar();
}

void ListView::setGrooveImage(const QString& path)
{
    m_scrollBar->setGrooveImage(path);
    m_customPictures = true;
    fitScrollBar();
}

int ListView::scrollBarHeight() const
{
    return m_scrollBar ? m_scrollBar->height() : 0;
}

void ListView::fitScrollBar()
{
    if (!m_scrollBar || !m_customPictures)
        return;
    QListView::setGeometry(x(), y(), width(), m_scrollBar->height());
    m_scrollBar->setGeometry(width() - m_scrollBar->width(), 0, m_scrollBar->width(), m_scrollBar->height());
}

void ListView::setGeometry(int x, int y, int w, int h)
{
    QListView::setGeometry(x, y, w, h);
    fitScrollBar();
}

void ListView::setGeometry(const QRect& rect)
{
    setGeometry(rect.x(), rect.y(), rect.width(), rect.height());
}

void ListView::setListPalette(const QPalette& palette)
{
    m_palette = palette;
    setPalette(palette);
}

void ListView::paintEvent(QPaintEvent* event)
{
    setPalette(m_palette);
    QListView::paintEvent(event);
}
