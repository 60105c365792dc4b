#pragma once
// What the login controller needs of its window: the two edits and the "Remember me" box. The
// login window implements it; tests use a plain object.
#include <QString>

class LoginView {
public:
    virtual ~LoginView() = default;
    virtual QString userName() const = 0;
    virtual QString password() const = 0;
    virtual bool rememberChecked() const = 0;
    virtual void setUserName(const QString& text) = 0;
    virtual void setPassword(const QString& text) = 0;
    // Enables the box, ticks or clears it and repaints it.
    virtual void setRemember(bool checked) = 0;
    virtual void close() = 0;
    // The line under "Remember me" that says what it cannot keep; empty: none.
    virtual void setRememberNote(const QString& text) { (void)text; }
};
