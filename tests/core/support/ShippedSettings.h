#pragma once
// A fresh user's settings for a test of the program: the shipped files copied from the
// program's folder into a data folder, and values of the global section set as the file stores
// them (encoded forms already encoded). Each answers an empty text, or what went wrong.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <utility>
#include <vector>

namespace testsettings {

inline QString copyShippedSettings(const QString& programFolder, const QString& data)
{
    if (!QDir().mkpath(data))
        return "cannot make " + data;
    const QDir shipped(programFolder);
    for (const QString& name : shipped.entryList({"strevix_global.xml", "level_*.xml"}, QDir::Files)) {
        QFile::remove(QDir(data).filePath(name));
        if (!QFile::copy(shipped.filePath(name), QDir(data).filePath(name)))
            return "cannot copy " + name;
    }
    return {};
}

inline QString setGlobalValues(const QString& data, const std::vector<std::pair<QString, QString>>& values)
{
    QFile file(QDir(data).filePath("strevix_global.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return "no " + file.fileName();
    QString xml = QString::fromUtf8(file.readAll());
    file.close();
    if (!xml.contains("<global>"))
        return "no global section in " + file.fileName();
    for (const auto& [key, value] : values) {
        const QRegularExpression element("<" + key + ">[^<]*</" + key + ">|<" + key + "/>");
        const QString set = "<" + key + ">" + value.toHtmlEscaped() + "</" + key + ">";
        if (xml.contains(element))
            xml.replace(element, set);
        else
            xml.replace("<global>", "<global>\n  " + set);
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml.toUtf8()) < 0)
        return "cannot write " + file.fileName();
    return {};
}

} // namespace testsettings
