#pragma once
// The web page's script object as the controller sees it: two signals.
#include <QObject>
#include <QString>

class FakePageObject : public QObject {
    Q_OBJECT
signals:
    void SendChatMessage(const QString& user, const QString& message);
    void TwitterLogin(const QString& result);
};

// An object that is not the page's.
class SilentObject : public QObject {
    Q_OBJECT
};
