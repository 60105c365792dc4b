#include "os/UserPaths.h"

#include <QDir>
#include <QString>

#include <cstdlib>

QString buildUserDataFolder()
{
    QString base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        base = QString::fromLocal8Bit(xdg);
    } else {
        const char* home = std::getenv("HOME");
        base = (home && home[0] == '/' ? QString::fromLocal8Bit(home) : QDir::homePath())
               + QStringLiteral("/.local/share");
    }
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/Strevix/");
}

QString getUserDataFolder()
{
    return buildUserDataFolder();
}
