#include "core/DebugLog.h"

#include "core/Log.h"
#include <QString>

namespace {

// Integer text in base, right-aligned in width and filled with '0'; a minus sign stays in
// front of the fill.
QString formatInteger(const LogArg& argument, int width, int base)
{
    QString digits;
    bool negative = false;
    if (argument.isUnsigned()) {
        digits = QString::number(argument.toULongLong(), base);
    } else {
        const long long v = argument.toLongLong();
        negative = v < 0;
        digits = QString::number(negative ? 0ULL - static_cast<unsigned long long>(v)
                                          : static_cast<unsigned long long>(v),
                                 base);
    }
    const int fill = width - static_cast<int>(digits.size()) - (negative ? 1 : 0);
    QString text;
    if (negative)
        text += QLatin1Char('-');
    if (fill > 0)
        text += QString(fill, QLatin1Char('0'));
    text += digits;
    return text;
}

} // namespace

QString formatLogArg(const LogArg& argument, int width, int precision, int base, int kind)
{
    const bool argumentIsText = argument.type() == LogArg::Text;
    const bool conversionIsText = kind == LogArg::Text;
    if (argumentIsText != conversionIsText)
        logf2("DebugLog: --- Error converting '%s' to '%s' ---", LogArg::typeName(argument.type()),
              LogArg::typeName(kind));

    if (argument.isInteger())
        return formatInteger(argument, width, base);
    switch (argument.type()) {
    case LogArg::Double:
    case LogArg::Float:
        return QStringLiteral("%1").arg(argument.toDouble(), width < 0 ? 0 : width, 'f',
                                        precision < 0 ? 6 : precision, QLatin1Char(' '));
    case LogArg::Text:
        return argument.text();
    default:
        return argument.firstByte() ? QStringLiteral("true") : QStringLiteral("false");
    }
}

void DebugLog(const char* format, LogArg* const* arguments, int count)
{
    QString rest = QString::fromUtf8(format ? format : "");
    QString out;
    int k = 0;
    if (!arguments)
        count = 0;

    while (!rest.isEmpty()) {
        const qsizetype percent = rest.indexOf(QLatin1Char('%'));
        if (percent < 0) {
            out += rest;
            break;
        }
        out += rest.left(percent);
        rest = rest.mid(percent + 1);
        if (rest.startsWith(QLatin1Char('%'))) {
            out += QLatin1Char('%');
            rest = rest.mid(1);
            continue;
        }

        QString widthText;
        QString precisionText;
        int kind = LogArg::None;
        int base = 10;
        int ells = 0;
        int dots = 0;
        qsizetype end = -1;
        for (qsizetype i = 0; i < rest.size() && end < 0; ++i) {
            const char c = rest.at(i).toLatin1();
            switch (c) {
            case 'i': case 'd': case 'c':
                kind = ells > 0 ? LogArg::LongLong : LogArg::Int;
                end = i;
                break;
            case 'x': case 'X':
                base = 16;
                [[fallthrough]];
            case 'u':
                kind = ells > 0 ? LogArg::ULongLong : LogArg::UInt;
                end = i;
                break;
            case 's':
                kind = LogArg::Text;
                end = i;
                break;
            case 'f':
                kind = LogArg::Double;
                end = i;
                break;
            case 'l':
                if (++ells >= 2)
                    log("DebugLog: --- Invalid Format (few 'l') ---");
                break;
            case '.':
                if (++dots == 2) {
                    log("DebugLog: --- Invalid Format (few '.') ---");
                    end = i;
                }
                break;
            default:
                if (c >= '0' && c <= '9') {
                    (dots == 0 ? widthText : precisionText) += QLatin1Char(c);
                } else {
                    log("DebugLog: --- Invalid character () ---");
                    end = i;
                }
                break;
            }
        }
        if (end < 0) {
            // The format ends inside a conversion: it is kept as text and takes no argument.
            out += QLatin1Char('%');
            out += rest;
            break;
        }
        rest = rest.mid(end + 1);

        if (k >= count) {
            log("DebugLog: --- too many format arguments () ---");
            return;
        }
        bool ok = false;
        int width = widthText.toInt(&ok);
        if (!ok)
            width = -1;
        int precision = precisionText.toInt(&ok);
        if (!ok)
            precision = -1;
        out += formatLogArg(*arguments[k], width, precision, base, kind);
        ++k;
    }

    log(out);
    if (k < count)
        log("DebugLog: --- Not enough arguments ---");
}

#define STREVIX_LOGF_BODY(...)                                                                      \
    LogArg* const arguments[] = { __VA_ARGS__ };                                                   \
    DebugLog(format, arguments, static_cast<int>(sizeof arguments / sizeof arguments[0]))

void logf1(const char* format, LogArg a1)
{
    STREVIX_LOGF_BODY(&a1);
}
void logf2(const char* format, LogArg a1, LogArg a2)
{
    STREVIX_LOGF_BODY(&a1, &a2);
}
void logf3(const char* format, LogArg a1, LogArg a2, LogArg a3)
{
    STREVIX_LOGF_BODY(&a1, &a2, &a3);
}
void logf4(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4)
{
    STREVIX_LOGF_BODY(&a1, &a2, &a3, &a4);
}
void logf5(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5)
{
    STREVIX_LOGF_BODY(&a1, &a2, &a3, &a4, &a5);
}
void logf6(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5, LogArg a6)
{
    STREVIX_LOGF_BODY(&a1, &a2, &a3, &a4, &a5, &a6);
}
void logf7(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5, LogArg a6,
           LogArg a7)
{
    STREVIX_LOGF_BODY(&a1, &a2, &a3, &a4, &a5, &a6, &a7);
}
void logf8(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5, LogArg a6,
           LogArg a7, LogArg a8)
{
    STREVIX_LOGF_BODY(&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8);
}
void logf9(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5, LogArg a6,
           LogArg a7, LogArg a8, LogArg a9)
{
    STREVIX_LOGF_BODY(&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9);
}
void logf10(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5, LogArg a6,
            LogArg a7, LogArg a8, LogArg a9, LogArg a10)
{
    STREVIX_LOGF_BODY(&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10);
}
void logf11(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5, LogArg a6,
            LogArg a7, LogArg a8, LogArg a9, LogArg a10, LogArg a11)
{
    STREVIX_LOGF_BODY(&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11);
}
void logf12(const char* format, LogArg a1, LogArg a2, LogArg a3, LogArg a4, LogArg a5, LogArg a6,
            LogArg a7, LogArg a8, LogArg a9, LogArg a10, LogArg a11, LogArg a12)
{
    STREVIX_LOGF_BODY(&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12);
}
