#include "publish/rtmp/StudioText.h"

#include <QCoreApplication>
#include <QString>

QString studiotext::tr(const char* text)
{
    QString t = QCoreApplication::translate("GlobalCommander", text);
    t.replace(QStringLiteral("||"), QStringLiteral("\n"));
    return t;
}
