#pragma once
// The skin's single-line text field: transparent over the window's own frame picture, light
// grey text, an optional background per enabled state, a numeric key filter and four optional
// callbacks (kept, never owned). EditHotKey takes no text: the key combination pressed becomes
// its value.
#include <QtGui/QImage>
#include <QtWidgets/QLineEdit>

#include <memory>

class HandledEvent;
class HotKeyValue;
namespace settings {
struct HotKeyEntry;
}

class Edit : public QLineEdit {
    Q_OBJECT
public:
    explicit Edit(QWidget* parent);
    ~Edit() override;

    // The numeric filter drops every character key that would not leave a number; cursor,
    // editing and function keys always pass.
    void setNumeric(bool on) { m_numeric = on; }
    void setDecimal(bool on) { m_decimal = on; }
    void setAllowMinus(bool on) { m_allowMinus = on; }
    void setRejectZero(bool on) { m_rejectZero = on; }

    void setBackgroundImages(const QString& enabled, const QString& disabled);
    void setBackgroundImages(const QImage& enabled, const QImage& disabled);
    void setOverlayImage(const QImage* image, QPoint at);

    void setKeyPressHandler(HandledEvent* handler) { m_keyPress = handler; }
    void setTextChangedHandler(HandledEvent* handler) { m_textChanged = handler; }
    void setTextEditedHandler(HandledEvent* handler) { m_textEdited = handler; }
    void setFocusOutHandler(HandledEvent* handler) { m_focusOut = handler; }

    // Whether the numeric filter lets a typed text through at the current cursor.
    bool acceptsTyped(int key, const QString& typed) const;
    const QImage* currentBackground() const { return m_current; }
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void onTextChanged();
    void onTextEdited();

private:
    void showBackground(const QImage* background);

    QImage m_enabled;
    QImage m_disabled;
    const QImage* m_current = nullptr;
    QPalette m_palette;
    const QImage* m_overlay = nullptr;
    QPoint m_overlayPos;
    bool m_numeric = false;
    bool m_decimal = false;
    bool m_allowMinus = false;
    bool m_rejectZero = false;
    HandledEvent* m_keyPress = nullptr;
    HandledEvent* m_textChanged = nullptr;
    HandledEvent* m_textEdited = nullptr;
    HandledEvent* m_focusOut = nullptr;
};

class EditHotKey : public Edit {
    Q_OBJECT
public:
    explicit EditHotKey(QWidget* parent);
    ~EditHotKey() override;

    HotKeyValue* hotKey() const { return m_value.get(); }
    // Takes key, modifiers and their defaults from a stored row and shows them.
    void setHotKey(const settings::HotKeyEntry& entry);
    void setKey(int key);
    void setModifiers(Qt::KeyboardModifiers modifiers);

public slots:
    void onContextMenuActionDefault();
    void onContextMenuActionClear();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refreshText();

    std::unique_ptr<HotKeyValue> m_value;
};
