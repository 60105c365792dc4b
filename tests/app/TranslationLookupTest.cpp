// Every text the program shows through a translation has a row in the catalogue under the
// context it is looked up in: a text looked up under another context than the catalogue keeps
// it in stays English under every other language, and nothing else tells.
//
// The sources are scanned for the ways a text is looked up:
// - QCoreApplication::translate("Context", "text") and studiotext::translate("Context", "text");
// - QT_TRANSLATE_NOOP("Context", "text"), a text marked for a later lookup in that context;
// - tr("text") and QT_TR_NOOP("text") in a member function of a class: the class's context;
// - the project's helpers that take the text as a const char* and look it up in a context of
//   their own (studioText: "GlobalCommander", translateConst: "TranslateConst"), and any
//   function or lambda of a file that hands a const char* parameter on to one of these (a
//   file's own tr among them); a QT_TRANSLATE_NOOP handed to a helper is looked up in the
//   helper's context, which must then be the marker's too.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

struct Lookup {
    QString context;
    QString text;
    int line = 0;
    bool operator==(const Lookup&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Lookup& l)
{
    return out << l.line << ": " << l.context.toStdString() << " / \"" << l.text.toStdString() << "\"";
}

const QString kLiteral = R"("(?:[^"\\\n]|\\.)*")";
const QString kLiterals = kLiteral + R"((?:\s*)" + kLiteral + ")*";

// The text of adjacent C string literals, escapes resolved.
QString literalText(const QString& literals)
{
    QByteArray bytes;
    for (const QRegularExpressionMatch& m : QRegularExpression(kLiteral).globalMatch(literals)) {
        const QByteArray body = m.captured().mid(1, m.capturedLength() - 2).toUtf8();
        for (qsizetype i = 0; i < body.size(); ++i) {
            if (body[i] != '\\' || i + 1 == body.size()) {
                bytes += body[i];
                continue;
            }
            const char c = body[++i];
            switch (c) {
            case 'n': bytes += '\n'; break;
            case 't': bytes += '\t'; break;
            case 'r': bytes += '\r'; break;
            case 'x': {
                qsizetype end = i + 1;
                while (end < body.size() && end < i + 3 && isxdigit(static_cast<unsigned char>(body[end])))
                    ++end;
                bytes += static_cast<char>(body.mid(i + 1, end - i - 1).toInt(nullptr, 16));
                i = end - 1;
                break;
            }
            default: bytes += c; break; // \" \\ \'
            }
        }
    }
    return QString::fromUtf8(bytes);
}

// The source with its comments blanked (line breaks kept, so lines keep their numbers).
QString withoutComments(const QString& source)
{
    QString out = source;
    static const QRegularExpression tokens(R"(//[^\n]*|/\*.*?\*/|)" + kLiteral + R"(|'(?:[^'\\\n]|\\.)*')",
                                           QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch& m : tokens.globalMatch(source)) {
        if (!m.captured().startsWith('/'))
            continue;
        for (qsizetype i = m.capturedStart(); i < m.capturedEnd(); ++i)
            if (out[i] != '\n')
                out[i] = ' ';
    }
    return out;
}

// From an opening bracket: the position after its partner, skipping strings; -1 when none.
qsizetype closingOf(const QString& s, qsizetype open, QChar up, QChar down)
{
    int depth = 0;
    for (qsizetype i = open; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == '"' || c == '\'') {
            for (++i; i < s.size() && s[i] != c; ++i)
                if (s[i] == '\\')
                    ++i;
        } else if (c == up) {
            ++depth;
        } else if (c == down && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

// The arguments of a call whose "(" is at open, split at the commas of its own level.
QStringList argumentsAt(const QString& s, qsizetype open)
{
    const qsizetype end = closingOf(s, open, '(', ')');
    if (end < 0)
        return {};
    QStringList args;
    qsizetype start = open + 1;
    int depth = 0;
    for (qsizetype i = open + 1; i < end - 1; ++i) {
        const QChar c = s[i];
        if (c == '"' || c == '\'') {
            for (++i; i < end && s[i] != c; ++i)
                if (s[i] == '\\')
                    ++i;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 0) {
            args << s.mid(start, i - start);
            start = i + 1;
        }
    }
    args << s.mid(start, end - 1 - start);
    return args;
}

int lineAt(const QString& s, qsizetype pos)
{
    return static_cast<int>(s.left(pos).count('\n')) + 1;
}

// The class of the member function defined around pos: the last definition line (one that
// starts in the first column) before it naming "Class::function(".
QString enclosingClass(const QString& s, qsizetype pos)
{
    static const QRegularExpression member(R"(\b(\w+)::~?\w+\s*\()");
    const QStringList lines = s.left(pos).split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->isEmpty() || it->front().isSpace() || QString("#{}/").contains(it->front()))
            continue;
        const QRegularExpressionMatch m = member.match(*it);
        if (m.hasMatch())
            return m.captured(1);
    }
    return {};
}

// A helper: which of its parameters is looked up, and in which context.
using Helpers = QMap<QString, QMap<int, QString>>;

// The calls that name their context first.
const QStringList kContextFirst = {"QCoreApplication::translate", "studiotext::translate", "QT_TRANSLATE_NOOP"};

// The context a call that names its context first gives, empty when its first argument is not
// one literal name.
QString namedContext(const QStringList& args)
{
    static const QRegularExpression named(R"re(^\s*"(\w+)"\s*$)re");
    return args.size() >= 2 ? named.match(args[0]).captured(1) : QString();
}

QRegularExpression callOf(const QString& name)
{
    // Not a member of something else, nor a longer name.
    const QString before = name.contains("::") ? R"((?<![\w:]))" : R"((?<![\w.:>]))";
    return QRegularExpression(before + QRegularExpression::escape(name) + R"(\s*\()");
}

const Helpers& projectHelpers();

// The file's functions and lambdas that hand a const char* parameter to a lookup, with the
// given ones; a using-declaration of one of these names it in the file. With members, a
// member function is also known by its own name, as the class's other members call it.
Helpers fileHelpers(const QString& s, Helpers helpers, bool members)
{
    static const QRegularExpression used(R"(\busing\s+((?:\w+::)+(\w+))\s*;)");
    for (const QRegularExpressionMatch& u : used.globalMatch(s))
        if (helpers.contains(u.captured(1)))
            helpers[u.captured(2)] = helpers[u.captured(1)];
    static const QRegularExpression definition(
        R"(((?:\w+::)*\w+)\s*(?:=\s*\[[^\]]*\]\s*)?\(([^()]*)\)\s*(?:const\s*)?(?:->\s*[\w:]+\s*)?\{)");
    static const QRegularExpression charParameter(R"(^\s*const\s+char\s*\*\s*(?:const\s+)?(\w+)\s*$)");
    // Twice: a helper may hand its text to another of the file.
    for (int round = 0; round < 2; ++round) {
        for (const QRegularExpressionMatch& d : definition.globalMatch(s)) {
            const QStringList parameters = d.captured(2).split(',');
            const qsizetype bodyEnd = closingOf(s, d.capturedEnd() - 1, '{', '}');
            if (bodyEnd < 0)
                continue;
            const QString body = s.mid(d.capturedEnd() - 1, bodyEnd - d.capturedEnd() + 1);
            for (int p = 0; p < parameters.size(); ++p) {
                const QRegularExpressionMatch param = charParameter.match(parameters[p]);
                if (!param.hasMatch())
                    continue;
                const QRegularExpression handed("^\\s*" + param.captured(1) + "\\s*$");
                QString context;
                for (const QString& lookup : kContextFirst) {
                    for (const QRegularExpressionMatch& c : callOf(lookup).globalMatch(body)) {
                        const QStringList args = argumentsAt(body, c.capturedEnd() - 1);
                        if (!namedContext(args).isEmpty() && handed.match(args[1]).hasMatch())
                            context = namedContext(args);
                    }
                }
                for (auto h = helpers.cbegin(); h != helpers.cend() && context.isEmpty(); ++h) {
                    if (h.key() == d.captured(1) || h.key() == d.captured(1).section("::", -1))
                        continue;
                    for (const QRegularExpressionMatch& c : callOf(h.key()).globalMatch(body)) {
                        const QStringList args = argumentsAt(body, c.capturedEnd() - 1);
                        for (auto a = h->cbegin(); a != h->cend(); ++a)
                            if (a.key() < args.size() && handed.match(args[a.key()]).hasMatch())
                                context = a.value();
                    }
                }
                if (context.isEmpty())
                    continue;
                helpers[d.captured(1)][p] = context;
                if (members)
                    helpers[d.captured(1).section("::", -1)][p] = context;
            }
        }
    }
    return helpers;
}

// Every lookup of a literal text in one source file.
std::vector<Lookup> lookupsIn(const QString& source)
{
    const QString s = withoutComments(source);
    std::vector<Lookup> found;
    static const QRegularExpression literals("^\\s*(" + kLiterals + ")\\s*$");
    static const QRegularExpression marker(R"(^\s*QT_TRANSLATE_NOOP\s*\(\s*"\w+"\s*,\s*()" + kLiterals +
                                           R"()\s*\)\s*$)");
    const auto add = [&](const QString& context, const QString& argument, qsizetype at) {
        QRegularExpressionMatch m = literals.match(argument);
        if (!m.hasMatch())
            m = marker.match(argument);
        if (m.hasMatch())
            found.push_back({context, literalText(m.captured(1)), lineAt(s, at)});
    };
    for (const QString& lookup : kContextFirst) {
        for (const QRegularExpressionMatch& c : callOf(lookup).globalMatch(s)) {
            const QStringList args = argumentsAt(s, c.capturedEnd() - 1);
            if (!namedContext(args).isEmpty())
                add(namedContext(args), args[1], c.capturedStart());
        }
    }
    const Helpers helpers = fileHelpers(s, projectHelpers(), true);
    for (auto h = helpers.cbegin(); h != helpers.cend(); ++h) {
        for (const QRegularExpressionMatch& c : callOf(h.key()).globalMatch(s)) {
            const QStringList args = argumentsAt(s, c.capturedEnd() - 1);
            for (auto a = h->cbegin(); a != h->cend(); ++a)
                if (a.key() < args.size())
                    add(a.value(), args[a.key()], c.capturedStart());
        }
    }
    QStringList inClass = {"QT_TR_NOOP"};
    if (!helpers.contains("tr"))
        inClass << "tr";
    for (const QString& lookup : inClass) {
        for (const QRegularExpressionMatch& c : callOf(lookup).globalMatch(s)) {
            const QStringList args = argumentsAt(s, c.capturedEnd() - 1);
            if (!args.isEmpty())
                add(enclosingClass(s, c.capturedStart()), args[0], c.capturedStart());
        }
    }
    return found;
}

// The helpers every file may call: those of the files that define the project's own.
const Helpers& projectHelpers()
{
    static const Helpers helpers = [] {
        Helpers found;
        for (const char* path : {"src/core/text/TextHelpers.cpp", "src/publish/rtmp/StudioText.cpp",
                                 "src/app/GlobalCommander.cpp"}) {
            QFile file(QString(STREVIX_SOURCE_DIR "/") + path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
            found = fileHelpers(withoutComments(QString::fromUtf8(file.readAll())), found, false);
        }
        return found;
    }();
    return helpers;
}

// context + '\n' + source of every row of a catalogue.
QSet<QString> catalogueRows(const QString& path)
{
    QSet<QString> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return rows;
    }
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            rows.insert(context + '\n' + xml.readElementText());
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return rows;
}

TEST(TranslationLookups, TheScanFindsEveryWayATextIsLookedUp)
{
    const QString source = R"cpp(
namespace {
// Looked up in a context of its own.
QString translated(const char* text)
{
    return translateConst(text).replace("||", "\n");
}
QString tr(const char* text) { return studiotext::translate("Writer", text); }
QString shown(const char* log, const char* title, const char* text) { return studioText(title) + studioText(text); }
}

void Writer::start()
{
    post(tr("Connection to") + " " + tr("ser" "ver\n"));
    QCoreApplication::translate("Box", "Ok, \"fine\"");
    translated("Quality"); // tr("a comment")
    shown("log line", "Error", QT_TRANSLATE_NOOP("GlobalCommander", "Login failed"));
    m_view->tr("a member of another object");
    auto local = [](const char* text) { return QCoreApplication::translate("Bar", text); };
    local("Stop");
    translated(name); /* tr("in a comment") */
}
)cpp";
    std::vector<Lookup> found = lookupsIn(source);
    std::sort(found.begin(), found.end(), [](const Lookup& a, const Lookup& b) {
        return std::tie(a.line, a.context, a.text) < std::tie(b.line, b.context, b.text);
    });
    const std::vector<Lookup> expected = {
        {"Writer", "Connection to", 14},
        {"Writer", "server\n", 14},
        {"Box", "Ok, \"fine\"", 15},
        {"TranslateConst", "Quality", 16},
        {"GlobalCommander", "Error", 17},
        {"GlobalCommander", "Login failed", 17}, // the marker
        {"GlobalCommander", "Login failed", 17}, // the lookup of the helper
        {"Bar", "Stop", 20},
    };
    EXPECT_EQ(found, expected);

    // A tr() in a member function of a class without a tr of the file's own: the class's.
    const std::vector<Lookup> inClass = lookupsIn("void LoginWindow::show()\n{\n    setText(tr(\"Name\"));\n}\n");
    EXPECT_EQ(inClass, (std::vector<Lookup>{{"LoginWindow", "Name", 3}}));
}

TEST(TranslationLookups, EveryTextOfTheSourcesHasARowUnderTheContextItIsLookedUpIn)
{
    const QString folder = STREVIX_SOURCE_DIR "/resources/translations/";
    for (const char* catalogue : {"strevix_ru.ts", "strevix_en.ts"}) {
        SCOPED_TRACE(catalogue);
        const QSet<QString> rows = catalogueRows(folder + catalogue);
        bool knownSeen = false;
        QDirIterator files(STREVIX_SOURCE_DIR "/src", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QString name = QDir(STREVIX_SOURCE_DIR).relativeFilePath(path);
            for (const Lookup& lookup : lookupsIn(QString::fromUtf8(file.readAll()))) {
                const QString row = lookup.context + '\n' + lookup.text;
                knownSeen = knownSeen || row == "GlobalCommander\nError connecting to server";
                EXPECT_TRUE(rows.contains(row)) << name.toStdString() << ":" << lookup
                                                << " has no row in the catalogue under that context";
            }
        }
        // The scan reached the sources: one lookup it must find.
        EXPECT_TRUE(knownSeen);
    }
}

TEST(TranslationLookups, TheReleasedRussianCatalogueAnswersEveryLookupOfTheSources)
{
    QTranslator russian;
    ASSERT_TRUE(russian.load(STREVIX_BINARY_DIR "/bin/strevix_ru"));
    QDirIterator files(STREVIX_SOURCE_DIR "/src", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        for (const Lookup& lookup : lookupsIn(QString::fromUtf8(file.readAll()))) {
            const QByteArray context = lookup.context.toUtf8(), text = lookup.text.toUtf8();
            EXPECT_FALSE(russian.translate(context.constData(), text.constData()).isEmpty())
                << file.fileName().toStdString() << ":" << lookup;
        }
    }
}

} // namespace
