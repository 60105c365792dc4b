#include "core/LogArg.h"

#include <QString>

#include <cstring>

LogArg::LogArg(const char* v)
    : m_text((v ? QString::fromUtf8(v) : QStringLiteral("*NULL*")).toStdU16String())
    , m_type(Text)
{
    m_value.ull = 0;
}

LogArg::LogArg(const std::string& v)
    : m_text(QString::fromStdString(v).toStdU16String())
    , m_type(Text)
{
    m_value.ull = 0;
}

LogArg::LogArg(const std::wstring& v)
    : m_text(QString::fromStdWString(v).toStdU16String())
    , m_type(Text)
{
    m_value.ull = 0;
}

LogArg::LogArg(const QString& v)
    : m_text(v.toStdU16String())
    , m_type(Text)
{
    m_value.ull = 0;
}

QString LogArg::text() const
{
    return QString::fromStdU16String(m_text);
}

bool LogArg::isInteger() const
{
    switch (m_type) {
    case Int: case UInt: case LongLong: case ULongLong: case Long: case ULong: return true;
    default: return false;
    }
}

bool LogArg::isUnsigned() const
{
    return m_type == UInt || m_type == ULongLong || m_type == ULong;
}

long long LogArg::toLongLong() const
{
    switch (m_type) {
    case Int: return m_value.i;
    case UInt: return m_value.u;
    case LongLong: return m_value.ll;
    case ULongLong: return static_cast<long long>(m_value.ull);
    case Long: return m_value.l;
    case ULong: return static_cast<long long>(m_value.ul);
    default: return 0;
    }
}

unsigned long long LogArg::toULongLong() const
{
    switch (m_type) {
    case UInt: return m_value.u;
    case ULongLong: return m_value.ull;
    case ULong: return m_value.ul;
    default: return static_cast<unsigned long long>(toLongLong());
    }
}

double LogArg::toDouble() const
{
    if (m_type == Double)
        return m_value.d;
    if (m_type == Float)
        return m_value.f;
    return 0.0;
}

bool LogArg::firstByte() const
{
    unsigned char bytes[sizeof m_value];
    std::memcpy(bytes, &m_value, sizeof bytes);
    return bytes[0] != 0;
}

QString LogArg::typeName(int code)
{
    switch (code) {
    case Int: return QStringLiteral("int");
    case UInt: return QStringLiteral("unsigned int");
    case Text: return QStringLiteral("string");
    case Double: return QStringLiteral("double");
    case Float: return QStringLiteral("float");
    case Bool: return QStringLiteral("bool");
    case LongLong: return QStringLiteral("long long");
    case ULongLong: return QStringLiteral("unsigned long long");
    case Long: return QStringLiteral("long");
    case ULong: return QStringLiteral("unsigned long");
    default: return QStringLiteral("none");
    }
}
