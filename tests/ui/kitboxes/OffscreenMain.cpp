// One application object for the whole test program, on the offscreen platform.
#include "core/CommandTarget.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    CommandTarget::markGuiThread();
    return RUN_ALL_TESTS();
}
