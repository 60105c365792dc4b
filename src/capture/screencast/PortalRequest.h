#pragma once
// The wait for one portal request's Response signal (org.freedesktop.portal.Request).
#include <QObject>
#include <QVariantMap>

class QEventLoop;

class PortalRequest : public QObject {
    Q_OBJECT
public:
    bool answered = false;
    uint response = 2;
    QVariantMap results;
    QEventLoop* loop = nullptr;

public slots:
    void onResponse(uint code, const QVariantMap& answer);
};
