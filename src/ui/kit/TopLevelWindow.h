#pragma once
// Base of the main windows (main panel, preferences, login): a frameless QMainWindow dragged by
// the strip its subclass names in dragArea(). Subclasses set their window flags, translucency,
// size and background themselves.
#include "ui/kit/WindowDrag.h"

#include <QtWidgets/QMainWindow>

class TopLevelWindow : public DraggableWindow<QMainWindow> {
    Q_OBJECT
public:
    explicit TopLevelWindow(QWidget* parent) : DraggableWindow<QMainWindow>(parent, Qt::WindowFlags()) {}
};
