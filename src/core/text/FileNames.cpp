#include "core/text/FileNames.h"

#include <QString>

#include <cstdio>
#include <ctime>

void sanitizeFileName(QString& name, QChar replacement)
{
    static const QString forbidden = QStringLiteral("?<>\\/:*|\"");
    for (QChar& c : name) {
        if (forbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = replacement;
    }
    bool onlyDots = !name.isEmpty();
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] != QLatin1Char('.')) {
            onlyDots = false;
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == QLatin1Char('.'))
            name[i + 1] = replacement;
    }
    if (onlyDots)
        name.fill(replacement);
    // A name that begins with a dot would be a hidden file.
    if (name.startsWith(QLatin1Char('.')))
        name[0] = replacement;
}

std::string sanitizedFileName(const std::string& name, char replacement)
{
    QString text = QString::fromStdString(name);
    sanitizeFileName(text, QLatin1Char(replacement));
    return text.toStdString();
}

QString makeRecordingFileName(const QString& folder, const QString& name, const QString& dateTime,
                              const QString& bitrate)
{
    QString n = name, d = dateTime, b = bitrate;
    sanitizeFileName(n, QLatin1Char('_'));
    sanitizeFileName(d, QLatin1Char('_'));
    sanitizeFileName(b, QLatin1Char('_'));
    return folder + QLatin1Char('/') + n + QLatin1Char('-') + d + QLatin1Char('_') + b +
           QStringLiteral(".mp4");
}

std::string localDateText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}
