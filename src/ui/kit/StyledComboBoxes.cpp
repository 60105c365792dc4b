#include "ui/kit/StyledComboBoxes.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStylePainter>

namespace {

// The one Windows style of every styled combo, made on first use and kept to exit.
QStyle* sharedStyle()
{
    static QStyle* style = QStyleFactory::create(QStringLiteral("Windows"));
    return style;
}

// A style sheet resource as Latin-1 text; empty when it cannot be opened.
QString readSheet(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}

// The toolkit can leave a combo marked as under the mouse when its list closes with the pointer
// elsewhere (the pick was made on a row off the face): the style sheet then draws the hover frame
// until the pointer next crosses the combo. Once the list is hidden and the toolkit is done with
// the closing click, the mark is set right from where the pointer really is.
class HoverAfterListMender : public QObject {
public:
    explicit HoverAfterListMender(QComboBox* combo) : QObject(combo), m_combo(combo) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            QTimer::singleShot(0, m_combo, [combo = m_combo] {
                if (combo->testAttribute(Qt::WA_UnderMouse)
                    && !combo->rect().contains(combo->mapFromGlobal(QCursor::pos()))) {
                    combo->setAttribute(Qt::WA_UnderMouse, false);
                    combo->update();
                }
            });
        return QObject::eventFilter(watched, event);
    }

private:
    QComboBox* m_combo; // the parent: the timer's context keeps the check from outliving it
};

void styleCombo(QComboBox* combo, bool editable, const char* sizeSheet)
{
    combo->setStyle(sharedStyle());
    QScrollBar* bar = combo->view()->verticalScrollBar();
    bar->setStyle(sharedStyle());
    bar->setStyleSheet(readSheet(":/res/transp/qss/combobox_scroll.qss"));
    QString sheet = readSheet(":/res/transp/qss/menu_list_edit.qss");
    sheet += readSheet(editable ? ":/res/transp/qss/combobox_editable.qss" : sizeSheet);
    combo->setStyleSheet(sheet);
    if (editable) {
        combo->setEditable(true);
        combo->lineEdit()->setReadOnly(false);
        QFont font = combo->lineEdit()->font();
        font.setFamily(QStringLiteral("Arial"));
        font.setBold(true);
        font.setPixelSize(10);
        combo->lineEdit()->setFont(font);
    }
    QPalette pal = combo->palette();
    pal.setColor(QPalette::Disabled, QPalette::Light, QColor(0, 0, 0, 0));
    combo->setPalette(pal);
    // The list's own window, which the toolkit makes with the view and shows and hides.
    if (QWidget* list = combo->view()->window(); list && list != combo->window())
        list->installEventFilter(new HoverAfterListMender(combo));
}

} // namespace

QComboBox* createComboBox(QWidget* parent, bool editable)
{
    auto* combo = new QComboBox(parent);
    styleCombo(combo, editable, ":/res/transp/qss/combobox.qss");
    return combo;
}

QComboBoxRightIcon* createBigComboBox(QWidget* parent, bool editable)
{
    auto* combo = new QComboBoxRightIcon(parent);
    styleCombo(combo, editable, ":/res/transp/qss/combobox_big.qss");
    combo->setIconSize(QSize(24, 24));
    return combo;
}

QComboBoxRightIcon::~QComboBoxRightIcon() = default;

void QComboBoxRightIcon::splitEditField(const QRect& field, const QSize& iconSize, Qt::LayoutDirection direction,
                                        QRect& iconBox, QRect& textBox)
{
    QRect box = field;
    box.setWidth(iconSize.width() + 4);
    iconBox = QStyle::alignedRect(direction, Qt::AlignRight | Qt::AlignVCenter, box.size(), field);
    textBox = field;
    textBox.setWidth(field.width() - (iconSize.width() + 4));
}

QString QComboBoxRightIcon::fittedText(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const qsizetype open = text.endsWith(QLatin1Char(')')) ? text.lastIndexOf(QLatin1String(" (")) : -1;
    const QString head = open > 0 ? text.left(open) : text;
    return metrics.elidedText(head, Qt::ElideRight, width);
}

QFont QComboBoxRightIcon::fittedFont(const QString& text, const QFont& font, int width)
{
    const qsizetype open = text.endsWith(QLatin1Char(')')) ? text.lastIndexOf(QLatin1String(" (")) : -1;
    const QString head = open > 0 ? text.left(open) : text;
    if (font.pixelSize() <= kSmallestFittedPixelSize || QFontMetrics(font).horizontalAdvance(head) <= width)
        return font;
    QFont smaller = font;
    for (int size = font.pixelSize() - 1; size >= kSmallestFittedPixelSize; --size) {
        smaller.setPixelSize(size);
        if (QFontMetrics(smaller).horizontalAdvance(head) <= width)
            return smaller;
    }
    return font;
}

void QComboBoxRightIcon::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.save();
    painter.setClipRect(field);
    if (!option.currentIcon.isNull()) {
        const QIcon::Mode mode = option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
        const QPixmap pixmap = option.currentIcon.pixmap(option.iconSize, mode, QIcon::Off);
        QRect iconBox, textBox;
        splitEditField(field, option.iconSize, option.direction, iconBox, textBox);
        if (option.editable)
            painter.fillRect(iconBox, option.palette.brush(QPalette::Base));
        style()->drawItemPixmap(&painter, iconBox, Qt::AlignCenter, pixmap);
        field = textBox;
    }
    if (!option.currentText.isEmpty() && !option.editable) {
        const QRect textBox = field.adjusted(1, 0, -1, 0);
        painter.setFont(fittedFont(option.currentText, painter.font(), textBox.width()));
        style()->drawItemText(&painter, textBox,
                              QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter),
                              option.palette, option.state & QStyle::State_Enabled,
                              fittedText(option.currentText, painter.fontMetrics(), textBox.width()));
    }
    painter.restore();
}
