#include "core/text/TextHelpers.h"

#include <QCoreApplication>
#include <QString>

#include <unistd.h>

QString translateConst(const char* text)
{
    const QString translated = QCoreApplication::translate("TranslateConst", text);
    return translated.isEmpty() ? QString::fromUtf8(text) : translated;
}

QString studioText(const char* text)
{
    QString translated = QCoreApplication::translate("GlobalCommander", text);
    if (translated.isEmpty())
        translated = QString::fromUtf8(text);
    return translated.replace("||", "\n");
}

QString intToQString(int n)
{
    return QStringLiteral("%1").arg(n);
}

int getProcessorCount()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}
