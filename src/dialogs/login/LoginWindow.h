#pragma once
// The login window: user name, password, "Remember me", LOGIN and CANCEL, a close button and the
// two account-page buttons. It has no logic of its own: its controller installs the button
// handlers and the Return- and Escape-key handlers, reads and fills the fields, and the UI hub shows and hides
// it. The window owns its controls; the handlers belong to the controller.
#include "ui/kit/TopLevelWindow.h"

#include <QPixmap>

class Button;
class CheckBox;
class Edit;
class HandledEvent;
class QLabel;

class LoginWindow : public TopLevelWindow {
    Q_OBJECT
public:
    explicit LoginWindow(QWidget* parent);
    ~LoginWindow() override;

    QSize sizeHint() const override { return m_background.size(); }
    QRect dragArea() const override { return QRect(25, 0, width() - 50, 63); }

    Button* closeButton() const { return m_closeButton; }
    Button* forgotButton() const { return m_forgotButton; }
    Button* registerButton() const { return m_registerButton; }
    Button* loginButton() const { return m_loginButton; }
    Button* cancelButton() const { return m_cancelButton; }
    Edit* userNameEdit() const { return m_userNameEdit; }
    Edit* passwordEdit() const { return m_passwordEdit; }
    CheckBox* rememberBox() const { return m_rememberBox; }
    // A line under "Remember me" (what it cannot keep); empty hides it.
    void setRememberNote(const QString& text);

    // Run when Return is pressed anywhere in the window (the keypad's Enter is not Return).
    void setReturnKeyHandler(HandledEvent* handler) { m_returnKey = handler; }
    // Run when Escape is pressed anywhere in the window.
    void setEscapeKeyHandler(HandledEvent* handler) { m_escapeKey = handler; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildBackground();

    QPixmap m_background;
    Button* m_closeButton = nullptr;
    Button* m_forgotButton = nullptr;
    Button* m_registerButton = nullptr;
    Button* m_loginButton = nullptr;
    Button* m_cancelButton = nullptr;
    Edit* m_userNameEdit = nullptr;
    Edit* m_passwordEdit = nullptr;
    CheckBox* m_rememberBox = nullptr;
    QLabel* m_rememberNote = nullptr;
    HandledEvent* m_returnKey = nullptr;
    HandledEvent* m_escapeKey = nullptr;
};
