#pragma once

#include <string>

class QString;

// One typed argument of a formatted log line (core/DebugLog.h). The constructors are implicit
// so that callers pass plain values. Text is held as UTF-16 code units, exactly as a QString
// holds it, so that byte-level code can log without including Qt.
class LogArg {
public:
    enum Type : int {
        None = 0,
        Int = 1,
        UInt = 2,
        Text = 3,
        Double = 4,
        Float = 5,
        Bool = 6,
        LongLong = 7,
        ULongLong = 8,
        Long = 9,
        ULong = 10,
    };

    LogArg() : m_type(None) { m_value.ull = 0; }
    LogArg(int v) : m_type(Int) { m_value.ull = 0; m_value.i = v; }
    LogArg(unsigned int v) : m_type(UInt) { m_value.ull = 0; m_value.u = v; }
    LogArg(char* v) : LogArg(static_cast<const char*>(v)) {}
    LogArg(const char* v);
    LogArg(const QString& v);
    LogArg(const std::string& v);
    LogArg(const std::wstring& v);
    LogArg(double v) : m_type(Double) { m_value.ull = 0; m_value.d = v; }
    LogArg(float v) : m_type(Float) { m_value.ull = 0; m_value.f = v; }
    LogArg(bool v) : m_type(Bool) { m_value.ull = 0; m_value.b = v; }
    LogArg(long long v) : m_type(LongLong) { m_value.ll = v; }
    LogArg(unsigned long long v) : m_type(ULongLong) { m_value.ull = v; }
    LogArg(long v) : m_type(Long) { m_value.ull = 0; m_value.l = v; }
    LogArg(unsigned long v) : m_type(ULong) { m_value.ull = 0; m_value.ul = v; }

    int type() const { return m_type; }
    QString text() const;
    bool isInteger() const;
    // The integer value of an integer argument, widened.
    long long toLongLong() const;
    unsigned long long toULongLong() const;
    bool isUnsigned() const;
    // The value of a double or float argument, widened.
    double toDouble() const;
    // The first byte of the value, as bool and none arguments are shown.
    bool firstByte() const;

    // "none", "int", "unsigned int", "string", "double", "float", "bool", "long long",
    // "unsigned long long", "long", "unsigned long"; any other code "none".
    static QString typeName(int code);

private:
    union {
        int i;
        unsigned int u;
        double d;
        float f;
        bool b;
        long long ll;
        unsigned long long ull;
        long l;
        unsigned long ul;
    } m_value;
    std::u16string m_text;
    int m_type;
};
