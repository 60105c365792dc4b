#pragma once
// The login controller asks the channel guide on a thread of its own and handles the answers on
// the GUI thread: a test runs the GUI thread's events until the last answer has been handled.
#include "dialogs/LoginCommander.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

// False when the request is still pending after ms.
inline bool finishLogin(const LoginCommander& login, int ms = 30000)
{
    QElapsedTimer waited;
    waited.start();
    while (login.requestPending() && waited.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
    return !login.requestPending();
}
