#include "publish/rtmp/StudioText.h"

#include <QCoreApplication>
#include <QString>

QString studiotext::translate(const char* context, const char* text)
{
    QString t = QCoreApplication::translate(context, text);
    t.replace(QStringLiteral("||"), QStringLiteral("\n"));
    return t;
}
