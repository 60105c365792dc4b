#include "ui/kit/Edit.h"

#include "core/HandledEvent.h"
#include "core/text/ImageHelpers.h"
#include "core/settings/HotKeyEntry.h"
#include "ui/kit/HotKeyValue.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

namespace {

const char kEditStyle[] =
    "QLineEdit {border: none;background-color: transparent;color: #D0D0D0;}QLineEdit:disabled {color: grey;}"
    "QMenu {border: none;background-color: black;}QMenu::item {background-color: transparent;color: white;}"
    "QMenu::item:selected:!disabled {color: #316AC5;}QMenu::item:disabled {color: gray;}"
    "QMenu::separator {background: white;height: 1px;}";

const char kHotKeyMenuStyle[] =
    "QMenu { border: none; background-color: black; }QMenu::item { background-color: transparent; color: white; }"
    "QMenu::item:selected:!disabled { color: #316AC5; }QMenu::item:disabled { color: gray; }"
    "QMenu::separator { background: white; height: 1px; }";

bool isDouble(const QString& text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

} // namespace

Edit::Edit(QWidget* parent) : QLineEdit(parent)
{
    m_palette = palette();
    setStyleSheet(kEditStyle);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(this, &QLineEdit::textChanged, this, &Edit::onTextChanged, Qt::DirectConnection);
    connect(this, &QLineEdit::textEdited, this, &Edit::onTextEdited, Qt::DirectConnection);
}

Edit::~Edit() = default;

void Edit::setBackgroundImages(const QString& enabled, const QString& disabled)
{
    setBackgroundImages(loadPicture(enabled), loadPicture(disabled));
}

void Edit::setBackgroundImages(const QImage& enabled, const QImage& disabled)
{
    m_enabled = enabled;
    m_disabled = disabled;
    showBackground(&m_enabled);
}

void Edit::showBackground(const QImage* background)
{
    m_current = background;
    setGeometry(x(), y(), background->width(), background->height());
}

void Edit::setOverlayImage(const QImage* image, QPoint at)
{
    m_overlay = image;
    m_overlayPos = at;
}

QSize Edit::sizeHint() const
{
    return m_current ? m_current->size() : size();
}

void Edit::onTextChanged()
{
    if (m_textChanged)
        m_textChanged->invoke();
}

void Edit::onTextEdited()
{
    if (m_textEdited)
        m_textEdited->invoke();
}

void Edit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && m_current) {
        showBackground(isEnabled() ? &m_enabled : &m_disabled);
        update();
    }
    QLineEdit::changeEvent(event);
}

void Edit::focusOutEvent(QFocusEvent* event)
{
    if (m_focusOut)
        m_focusOut->invoke();
    QLineEdit::focusOutEvent(event);
}

void Edit::paintEvent(QPaintEvent* event)
{
    if (m_current) {
        QPainter painter(this);
        painter.drawImage(event->rect(), *m_current, event->rect());
        if (m_overlay)
            painter.drawImage(event->rect().translated(m_overlayPos), *m_overlay, event->rect());
    }
    setPalette(m_palette);
    QLineEdit::paintEvent(event);
}

bool Edit::acceptsTyped(int key, const QString& typed) const
{
    if (!m_numeric || key >= Qt::Key_Escape)
        return true;
    bool acceptable = false;
    if (m_decimal) {
        acceptable = isDouble(text() + typed)
                     || (typed == QLatin1String(".") && !text().contains('.') && isDouble(text()));
    } else {
        bool ok = false;
        typed.toInt(&ok, 10);
        acceptable = ok;
    }
    if (m_rejectZero && key == Qt::Key_0)
        acceptable = false;
    if (acceptable)
        return true;
    return typed == QLatin1String("-") && m_allowMinus && cursorPosition() == 0 && !text().contains('-');
}

void Edit::keyPressEvent(QKeyEvent* event)
{
    // Selecting, copying and cutting leave the text a number; the numeric filter lets them by.
    const bool editingShortcut = event->matches(QKeySequence::SelectAll) || event->matches(QKeySequence::Copy) ||
                                 event->matches(QKeySequence::Cut);
    if (!editingShortcut && !acceptsTyped(event->key(), event->text()))
        return;
    const bool wasAccepted = event->isAccepted();
    event->setAccepted(false);
    if (m_keyPress)
        m_keyPress->invoke();
    if (event->isAccepted())
        return;   // the callback swallowed the key
    event->setAccepted(wasAccepted);
    QLineEdit::keyPressEvent(event);
}

EditHotKey::EditHotKey(QWidget* parent)
    : Edit(parent), m_value(std::make_unique<HotKeyValue>(0, Qt::NoModifier, 0, Qt::NoModifier))
{
}

EditHotKey::~EditHotKey() = default;

void EditHotKey::setHotKey(const settings::HotKeyEntry& entry)
{
    m_value->fromSetting(entry);
    refreshText();
}

void EditHotKey::setKey(int key)
{
    m_value->setKey(key);
}

void EditHotKey::setModifiers(Qt::KeyboardModifiers modifiers)
{
    m_value->setModifiers(modifiers);
}

void EditHotKey::refreshText()
{
    const QString shown = m_value->toString();
    setText(shown.isEmpty() ? tr("No shortcut") : shown);
}

void EditHotKey::onContextMenuActionDefault()
{
    m_value->setKey(m_value->defaultKey());
    m_value->setModifiers(m_value->defaultModifiers());
    refreshText();
}

void EditHotKey::onContextMenuActionClear()
{
    m_value->setKey(VkNone);
    m_value->setModifiers(Qt::NoModifier);
    refreshText();
}

void EditHotKey::keyPressEvent(QKeyEvent* event)
{
    // The settings keep Windows virtual-key codes: the X keysym maps through the key table, and
    // where the platform gives none (offscreen, synthetic events) the Qt key does.
    int key = event->nativeVirtualKey() ? virtualKeyFromKeysym(event->nativeVirtualKey()) : VkNone;
    if (key == VkNone)
        key = virtualKeyFromQtKey(event->key(), event->modifiers());
    m_value->setKey(key);
    m_value->setModifiers(event->modifiers());
    refreshText();
}

void EditHotKey::keyReleaseEvent(QKeyEvent*) {}

void EditHotKey::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu;
    menu.setStyleSheet(kHotKeyMenuStyle);
    connect(menu.addAction(tr("Disable shortcut key")), &QAction::triggered, this,
            &EditHotKey::onContextMenuActionClear);
    connect(menu.addAction(tr("Reset to default")), &QAction::triggered, this,
            &EditHotKey::onContextMenuActionDefault);
    menu.exec(event->globalPos());
}
