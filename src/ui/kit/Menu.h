#pragma once
// The tray icon's menu and its items: each runs a controller's handler (kept, never owned)
// instead of a Qt connection; the menu's runs each time it is about to open.
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

class HandledEvent;

class MenuAction : public QAction {
    Q_OBJECT
public:
    MenuAction(const QString& text, QObject* parent);

public slots:
    void onActMenuItem();
    void setActMenuItem(HandledEvent* event) { m_handler = event; }

private:
    HandledEvent* m_handler = nullptr;
};

class Menu : public QMenu {
    Q_OBJECT
public:
    explicit Menu(QWidget* parent);

public slots:
    void onActMenuItem();
    void setActMenuItem(HandledEvent* event) { m_handler = event; }

private:
    HandledEvent* m_handler = nullptr;
};
