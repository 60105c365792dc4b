// The Russian catalogue against the English one that the sources give: every text has a finished
// translation that keeps what the program relies on (its %1 arguments, its "||" line breaks, the
// spaces it is glued to other texts with, the upper case of skinned captions).
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

struct Message {
    QString translation;
    bool finished = false;
};

// context + '\n' + source -> its translation; an empty map when the file cannot be read.
QMap<QString, Message> readCatalogue(const QString& path)
{
    QMap<QString, Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context, source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            Message message;
            message.finished = xml.attributes().value("type").isEmpty();
            message.translation = xml.readElementText();
            messages.insert(context + '\n' + source, message);
        }
    }
    if (xml.hasError()) {
        ADD_FAILURE() << path.toStdString() << ": " << xml.errorString().toStdString() << " at line "
                      << xml.lineNumber();
        return {};
    }
    return messages;
}

QStringList argumentsOf(const QString& text)
{
    QStringList found;
    for (const QRegularExpressionMatch& m : QRegularExpression("%\\d").globalMatch(text))
        found << m.captured();
    found.sort();
    return found;
}

QString trailingSpaces(const QString& text)
{
    return text.mid(text.size() - (text.size() - QString(text).remove(QRegularExpression("\\s+$")).size()));
}

TEST(RussianCatalogue, TranslatesEveryTextOfTheEnglishOneKeepingItsArgumentsBreaksAndCase)
{
    const QString folder = STREVIX_SOURCE_DIR "/resources/translations/";
    const QMap<QString, Message> english = readCatalogue(folder + "strevix_en.ts");
    const QMap<QString, Message> russian = readCatalogue(folder + "strevix_ru.ts");
    ASSERT_FALSE(english.isEmpty());
    EXPECT_EQ(russian.keys(), english.keys()) << "the catalogues hold other texts: run the target strevix_lupdate";
    for (auto it = russian.cbegin(); it != russian.cend(); ++it) {
        const QString source = it.key().section('\n', 1);
        const QString& text = it->translation;
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_TRUE(it->finished && !text.isEmpty()) << "not translated";
        EXPECT_EQ(argumentsOf(text), argumentsOf(source));
        EXPECT_EQ(text.count("||"), source.count("||"));
        EXPECT_EQ(trailingSpaces(text), trailingSpaces(source));
        const bool upperCase = source == source.toUpper() && source != source.toLower();
        if (upperCase) {
            EXPECT_EQ(text, text.toUpper()) << text.toStdString();
        }
    }
}

} // namespace
