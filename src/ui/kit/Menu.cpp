#include "ui/kit/Menu.h"

#include "core/HandledEvent.h"

MenuAction::MenuAction(const QString& text, QObject* parent) : QAction(text, parent)
{
    connect(this, &QAction::triggered, this, &MenuAction::onActMenuItem, Qt::DirectConnection);
}

void MenuAction::onActMenuItem()
{
    if (m_handler)
        m_handler->invoke();
}

Menu::Menu(QWidget* parent) : QMenu(parent)
{
    connect(this, &QMenu::aboutToShow, this, &Menu::onActMenuItem, Qt::DirectConnection);
}

void Menu::onActMenuItem()
{
    if (m_handler)
        m_handler->invoke();
}
