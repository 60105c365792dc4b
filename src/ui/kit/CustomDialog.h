#pragma once
// Base of every dialog and box: a frameless QDialog dragged by the strip its subclass names in
// dragArea(). Subclasses set their window flags, translucency, size and background themselves.
#include "ui/kit/WindowDrag.h"

#include <QtWidgets/QDialog>

class CustomDialog : public DraggableWindow<QDialog> {
    Q_OBJECT
public:
    explicit CustomDialog(QWidget* parent) : DraggableWindow<QDialog>(parent, Qt::WindowFlags()) {}
};
