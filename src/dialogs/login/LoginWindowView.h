#pragma once
// The login window as its controller sees it: the two edits and the "Remember me" box.
#include "dialogs/LoginView.h"

class LoginWindow;

class LoginWindowView : public LoginView {
public:
    explicit LoginWindowView(LoginWindow& window) : m_window(window) {}

    QString userName() const override;
    QString password() const override;
    bool rememberChecked() const override;
    void setUserName(const QString& text) override;
    void setPassword(const QString& text) override;
    void setRemember(bool checked) override;
    void close() override;
    void setRememberNote(const QString& text) override;

private:
    LoginWindow& m_window;
};
