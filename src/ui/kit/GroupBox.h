#pragma once
// The exclusive button group into which windows put their sets of buttons. The owner adds the
// buttons and deletes the group.
#include <QtWidgets/QButtonGroup>

class GroupBox : public QButtonGroup {
public:
    GroupBox() : QButtonGroup(nullptr) {}
};
