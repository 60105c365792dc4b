#include "ui/kit/ComboBox.h"

#include "core/Log.h"
#include "core/text/ImageHelpers.h"
#include "ui/kit/Button.h"
#include "ui/kit/DeviceListModel.h"
#include "ui/kit/ListView.h"
#include "ui/kit/ScrollBar.h"
#include "ui/kit/TextStyle.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QFocusEvent>
#include <QtGui/QPainter>

#include <algorithm>

namespace {

// The extra button's caption: grey bold Arial 10 at double size, no shadow.
const TextStyle kExtraCaption(10, QStringLiteral("Arial"), false, true, true, 0xFF999999u, 0xFF000000u, false, 0, 0);

// The rim of the extra button's pictures, kept when they are fitted to the button.
constexpr int kExtraSliceBorder = 6;

void copyPixel(const QImage& from, int fx, int fy, QImage& to, int tx, int ty)
{
    to.setPixel(tx, ty, from.pixel(fx, fy));
}

} // namespace

ComboBox::ComboBox(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags()), m_listView(nullptr), m_face(nullptr),
      m_faceHandler(this, &ComboBox::onFaceClicked)
{
    m_face = new Button(this);
    m_listView = new ListView(this);
    connect(m_listView, &QListView::clicked, this, &ComboBox::itemSelected, Qt::DirectConnection);
    m_listView->hide();
    m_face->setClickedHandler(&m_faceHandler);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->setModel(new DeviceListModel());
    m_listView->setIconSize(QSize(10, 10));
    setFocusPolicy(Qt::StrongFocus);
    m_listView->setFocusPolicy(Qt::NoFocus);
    m_face->setFocusPolicy(Qt::NoFocus);
}

ComboBox::~ComboBox()
{
    delete m_face;
    delete m_extra;
    QAbstractItemModel* list = m_listView->model();
    delete m_listView;
    delete list;
}

DeviceListModel* ComboBox::model() const
{
    return m_listView ? qobject_cast<DeviceListModel*>(m_listView->model()) : nullptr;
}

QImage ComboBox::widened(const QString& path) const
{
    const QImage picture = loadPicture(path);
    return picture.width() < width() ? stretchImageWidth(picture, width()) : picture;
}

void ComboBox::setFaceImages(const QString& normal, const QString& hover, const QString& pressed,
                             const QString& disabled)
{
    m_face->setImages(widened(normal), widened(hover), widened(pressed), widened(disabled));
    m_face->setTextRightMargin(25);
    if (m_faceWidth == 0)
        m_faceWidth = m_face->width();
    if (m_openWidth == 0)
        m_openWidth = m_face->width();
    relayout();
}

void ComboBox::setExtraButton(const QString& normal, const QString& hover, const QString& pressed,
                              const QString& disabled, int textX, int textY, const QString& caption)
{
    m_extraCaption = kExtraCaption.renderText(caption);
    m_extraCaptionAt = QPoint(textX, textY);
    m_extraPictures[0] = widened(normal);
    m_extraPictures[1] = widened(hover);
    m_extraPictures[2] = widened(pressed);
    m_extraPictures[3] = widened(disabled);
    if (!m_extra) {
        m_extra = new Button(this);
        m_extra->setFocusPolicy(Qt::NoFocus);
    }
    if (m_openWidth == 0)
        m_openWidth = m_extraPictures[0].width();
    relayout();
}

void ComboBox::captionExtraButton(int width, int height)
{
    // The pictures are fitted to the button first and the caption drawn on the fitted ones, so
    // that the caption keeps its own size whatever the button's width.
    QImage states[4];
    for (int s = 0; s < 4; ++s) {
        if (m_extraPictures[s].isNull())
            continue;
        states[s] = buildNineSliceImage(m_extraPictures[s], width, height, kExtraSliceBorder, kExtraSliceBorder);
        QPainter painter(&states[s]);
        painter.setClipRect(QRect(0, 0, width - m_extraCaptionAt.x(), height));
        painter.drawImage(m_extraCaptionAt, m_extraCaption);
    }
    m_extra->setImages(states[0], states[1], states[2], states[3]);
}

void ComboBox::setScrollBarImages(const QString& subNormal, const QString& subHover, const QString& subPressed,
                                  const QString& subDisabled, const QString& addNormal, const QString& addHover,
                                  const QString& addPressed, const QString& addDisabled,
                                  const QString& handleNormal, const QString& handleHover,
                                  const QString& handlePressed, const QString& handleDisabled,
                                  const QString& groove)
{
    m_listView->setSubLineImages(subNormal, subHover, subPressed, subDisabled);
    m_listView->setAddLineImages(addNormal, addHover, addPressed, addDisabled);
    m_listView->setHandleImages(handleNormal, handleHover, handlePressed, handleDisabled);
    m_listView->setGrooveImage(groove);
}

void ComboBox::setListBackground(const QString& path)
{
    m_listBackgroundPath = path;
    const QImage picture = loadPicture(path);
    m_listBackground = stretchImageHeight(stretchImageWidth(picture, openWidth()), m_listView->height() + 10);
    relayout();
}

void ComboBox::setFaceWidth(int w)
{
    m_faceWidth = w;
    resize(w, height());
}

void ComboBox::rememberOpenSize()
{
    m_openSize = QSize(m_face->height(), height());
}

void ComboBox::setItemDelegate(QAbstractItemDelegate* delegate)
{
    m_listView->setItemDelegate(delegate);
}

void ComboBox::setExtraButtonClickedHandler(HandledEvent* handler)
{
    if (m_extra)
        m_extra->setClickedHandler(handler);
}

void ComboBox::clear()
{
    delete m_listView->model();
    m_listView->setModel(new DeviceListModel());
}

void ComboBox::addItem(const QString& text, const QString& id)
{
    if (DeviceListModel* rows = model())
        rows->addItem(text, id);
}

void ComboBox::addItem(const QIcon& icon, const QString& text, const QString& id)
{
    if (DeviceListModel* rows = model())
        rows->addItemWithIcon(icon, text, id);
}

void ComboBox::addItem(const QString& text, const QIcon& rightIcon, const QString& id)
{
    if (DeviceListModel* rows = model())
        rows->addItemWithRightIcon(text, rightIcon, id);
}

void ComboBox::addItems(const QStringList& texts)
{
    for (const QString& text : texts)
        addItem(text, QString());
}

void ComboBox::removeItem(int row)
{
    if (DeviceListModel* rows = model())
        rows->removeItem(row);
}

bool ComboBox::item(int row, QString& text, QString& id) const
{
    DeviceListModel* rows = model();
    if (!rows || row < 0 || row >= rows->rowCount())
        return false;
    text = rows->data(rows->index(row, 0), Qt::DisplayRole).toString();
    id = rows->getId(row);
    return true;
}

int ComboBox::currentIndex() const
{
    const QModelIndex current = m_listView->currentIndex();
    return current.isValid() ? current.row() : -1;
}

QString ComboBox::currentId() const
{
    if (!m_listView) {
        log("ComboBox::currentId m_listView error");
        return QString();
    }
    const int row = currentIndex();
    if (row < 0)
        return QString();
    DeviceListModel* rows = model();
    if (!rows) {
        log("ComboBox::currentId model error");
        return QString();
    }
    return rows->getId(row);
}

void ComboBox::setCurrentIndex(int row)
{
    DeviceListModel* rows = model();
    if (!rows || row >= rows->rowCount())
        return;
    const QModelIndex index = row < 0 ? QModelIndex() : rows->index(row, 0);
    m_listView->setCurrentIndex(index);
    m_face->setText(row < 0 ? QString() : rows->data(index, Qt::DisplayRole).toString());
}

void ComboBox::setCurrentId(const QString& id)
{
    DeviceListModel* rows = model();
    if (!rows)
        return;
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (rows->getId(row) == id) {
            setCurrentIndex(row);
            return;
        }
    }
}

void ComboBox::fitToItems()
{
    const QImage picture(m_listBackgroundPath);
    DeviceListModel* rows = model();
    int total = 0;
    for (int row = 0; rows && row < rows->rowCount(); ++row)
        total += m_listView->visualRect(rows->index(row, 0)).height() + 2;
    const int grow = m_listView->hasCustomScrollBar() ? m_listView->scrollBarHeight() - 15 : total - 10;
    m_listBackground = stretchImageHeight(stretchImageWidth(picture, openWidth()), grow);
    setGeometry(x(), y(), openWidth(), m_face->height() + grow);
    m_listView->setGeometry(m_listView->x(), m_listView->y(), openWidth(), total + 10);
    relayout();
    m_openSize = QSize(m_face->height(), height());
    if (m_listView->isHidden())
        resizeToFace();
}

void ComboBox::relayout()
{
    const int extra = m_extra ? m_extraPictures[0].height() : 0;
    const int needed = m_listView->height() + extra + m_face->height() + 5;
    setGeometry(x(), y(), std::max(openWidth(), m_face->width()), std::max(needed, height() - 50));
    m_face->setGeometryScaled(0, 0, m_faceWidth, m_face->height());
    m_listView->setGeometry(5, m_face->height(), openWidth() - 10, height() - extra - m_face->height());
    if (m_extra) {
        captionExtraButton(openWidth() - 11, extra);
        m_extra->move(5, height() - 5 - extra);
    }
}

int ComboBox::openWidth() const
{
    // Open, the list and its background span the face too: a face set wider than the list (the
    // main panel's video sources) has the list under its whole width.
    return std::max(m_openWidth, m_faceWidth);
}

void ComboBox::resizeToFace()
{
    resize(m_face->width(), m_face->height());
}

bool ComboBox::isOpen() const
{
    return m_listView->isVisible();
}

void ComboBox::open()
{
    m_listView->show();
    // Open, the combo is as wide as its list or its face, whichever is wider: a face set wider
    // than the list (the main panel's video sources) stays whole above the list.
    resize(std::max(openWidth(), m_face->width()), m_openSize.height());
    if (m_extra)
        m_extra->show();
    // A combo that is a window of its own opens above the windows beside it.
    if (isWindow())
        raise();
}

void ComboBox::showList(bool show)
{
    if (show) {
        open();
    } else {
        m_listView->hide();
        resizeToFace();
        if (m_extra)
            m_extra->hide();
    }
}

void ComboBox::onFaceClicked()
{
    if (m_listView->isVisible()) {
        clearFocus();
        showList(false);   // where focus is already gone, the focus-out handler has nothing to do
        return;
    }
    open();
    setFocus(Qt::MouseFocusReason);
}

void ComboBox::itemSelected()
{
    DeviceListModel* rows = model();
    if (!rows)
        return;
    const QModelIndex current = m_listView->currentIndex();
    const QString text = rows->data(current, Qt::DisplayRole).toString();
    const QIcon icon = rows->iconAt(current);
    m_face->setText(text);
    if (icon.isNull())
        m_face->setOverlayImage(QImage(), 185, 5);
    else
        m_face->setOverlayImage(icon.pixmap(QSize(25, 17), QIcon::Normal, QIcon::Off).toImage(), 185, 5);
    m_face->setText(text);
    if (m_selection)
        m_selection->invoke();
    m_listView->hide();
    resizeToFace();
    if (m_extra)
        m_extra->hide();
}

void ComboBox::focusOutEvent(QFocusEvent* event)
{
    if (m_listView->isVisible() && event->lostFocus())
        showList(false);
    QWidget::focusOutEvent(event);
}

void ComboBox::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void ComboBox::paintEvent(QPaintEvent* event)
{
    if (m_listView->verticalScrollBar())
        m_listView->verticalScrollBar()->setPageStep(0);
    if (m_listView->isVisible()) {
        QPainter painter(this);
        painter.drawImage(m_listView->x() - 5, m_listView->y() - 5, m_listBackground);
    }
    QWidget::paintEvent(event);
}

QImage ComboBox::stretchImageWidth(const QImage& source, int width)
{
    if (width <= source.width())
        return source.copy();
    QImage out(width, source.height(), source.format());
    const int middle = source.width() / 2, extra = width - source.width();
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x <= middle; ++x)
            copyPixel(source, x, y, out, x, y);
        for (int i = 0; i < extra; ++i)
            copyPixel(source, middle, y, out, middle + 1 + i, y);
        for (int x = middle + 1; x < source.width(); ++x)
            copyPixel(source, x, y, out, x + extra, y);
    }
    return out;
}

QImage ComboBox::stretchImageHeight(const QImage& source, int height)
{
    const int target = height + 50;
    if (target == source.height() || source.isNull() || target <= 0)
        return source.copy();
    QImage out(source.width(), target, source.format());
    out.fill(0);
    const int middle = std::min(source.height() / 2, target / 2);
    const int extra = std::max(0, target - source.height());
    for (int x = 0; x < source.width(); ++x) {
        for (int y = 0; y <= middle && y < target; ++y)
            copyPixel(source, x, y, out, x, y);
        for (int i = 0; i < extra && middle + 1 + i < target; ++i)
            copyPixel(source, x, middle, out, x, middle + 1 + i);
        for (int y = source.height() - middle; y < source.height(); ++y) {
            const int to = target - (source.height() - y);
            if (to > middle + extra && to < target)
                copyPixel(source, x, y, out, x, to);
        }
    }
    return out;
}
