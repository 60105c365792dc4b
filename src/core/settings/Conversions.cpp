#include "core/settings/Conversions.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>

namespace {

std::size_t skipSpace(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

// Reads [sign]digits into a 64-bit magnitude; false when there are no digits or it overflows.
bool readInteger(const std::string& text, bool allowMinus, bool& negative, std::uint64_t& magnitude)
{
    std::size_t i = skipSpace(text);
    negative = false;
    if (i < text.size() && (text[i] == '+' || (allowMinus && text[i] == '-'))) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return false;
    magnitude = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        magnitude = magnitude * 10 + std::uint64_t(text[i] - '0');
        if (magnitude > 0xFFFFFFFFull + 1)
            return false;
    }
    return true;
}

} // namespace

int stringToInt(const std::string& text, int def)
{
    bool negative;
    std::uint64_t magnitude;
    if (!readInteger(text, true, negative, magnitude))
        return def;
    if (negative) {
        if (magnitude > std::uint64_t(std::numeric_limits<int>::max()) + 1)
            return def;
        return int(-std::int64_t(magnitude));
    }
    if (magnitude > std::uint64_t(std::numeric_limits<int>::max()))
        return def;
    return int(magnitude);
}

unsigned stringToUnsigned(const std::string& text, unsigned def)
{
    bool negative;
    std::uint64_t magnitude;
    if (!readInteger(text, false, negative, magnitude) || magnitude > 0xFFFFFFFFull)
        return def;
    return unsigned(magnitude);
}

double stringToDouble(const std::string& text, double def)
{
    std::size_t i = skipSpace(text);
    if (i < text.size() && text[i] == '+') {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            return def;
    }
    double value = 0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (result.ec != std::errc())
        return def;
    return value;
}

bool stringToBool(const std::string& text, bool def)
{
    std::size_t i = skipSpace(text);
    std::size_t end = i;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
        ++end;
    const std::string word = text.substr(i, end - i);
    for (const char* t : {"1", "TRUE", "YES", "True", "Yes", "true", "yes"})
        if (word == t)
            return true;
    for (const char* f : {"0", "FALSE", "NO", "False", "No", "false", "no"})
        if (word == f)
            return false;
    return def;
}

std::string boolToStdString(bool value)
{
    return value ? "true" : "false";
}

std::string intToText(int value)
{
    return std::to_string(static_cast<std::uint32_t>(value));
}

std::string doubleToString(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}
