#pragma once
// A window that shows every widget of the kit in every state, drawn with the compiled-in
// artwork, for the screenshot test.
#include "ui/kit/CustomDialog.h"

#include <QtGui/QImage>

class KitSheet : public CustomDialog {
public:
    static constexpr int kWidth = 1240;
    static constexpr int kHeight = 780;

    KitSheet();
    QRect dragArea() const override { return QRect(25, 0, width() - 50, 60); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void heading(int x, int y, const QString& text);
    void buttons();
    void titleButtonsAndTabs();
    void controlBar();
    void checkBoxes();
    void fields();
    void slidersAndMeters();
    void iconsAndLabels();

    QImage m_background;
};
