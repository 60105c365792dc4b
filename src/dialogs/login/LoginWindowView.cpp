#include "dialogs/login/LoginWindowView.h"

#include "dialogs/login/LoginWindow.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Edit.h"

QString LoginWindowView::userName() const
{
    return m_window.userNameEdit()->text();
}

QString LoginWindowView::password() const
{
    return m_window.passwordEdit()->text();
}

bool LoginWindowView::rememberChecked() const
{
    return m_window.rememberBox()->isChecked();
}

void LoginWindowView::setUserName(const QString& text)
{
    m_window.userNameEdit()->setText(text);
}

void LoginWindowView::setPassword(const QString& text)
{
    m_window.passwordEdit()->setText(text);
}

void LoginWindowView::setRememberNote(const QString& text)
{
    m_window.setRememberNote(text);
}

void LoginWindowView::setRemember(bool checked)
{
    CheckBox* box = m_window.rememberBox();
    box->setEnabled(true);
    box->setChecked(checked);
    box->update();
}

void LoginWindowView::close()
{
    m_window.close();
}
