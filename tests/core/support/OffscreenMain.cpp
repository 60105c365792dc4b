// One application object for the whole test program, on the offscreen platform.
#include "core/CommandTarget.h"

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    CommandTarget::markGuiThread();
    const int result = RUN_ALL_TESTS();
    // Windows let go with deleteLater go before the application does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
