// One application object for the whole test program, on the offscreen platform.
#include "app/Application.h"

#include <QtGui/QOpenGLContext>

#include <gtest/gtest.h>

#include <cstdlib>

#ifdef STREVIX_TEST_OWN_NETWORK
#include "tests/core/support/OwnNetwork.h"
#endif

Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

int main(int argc, char** argv)
{
#ifdef STREVIX_TEST_OWN_NETWORK
    // Before any thread: a namespace is entered by a program of one thread only.
    testsupport::enterOwnNetwork();
#endif
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    Application app(argc, argv);
    // The web engine's shared OpenGL context is made now, while DISPLAY names no server of a
    // test's (the program makes it when a page is first shown): a test that points DISPLAY at
    // an Xvfb of its own and stops it again must not leave the engine's GL on that server.
    auto* shared = new QOpenGLContext;
    shared->create();
    qt_gl_set_global_share_context(shared);
    return RUN_ALL_TESTS();
}
