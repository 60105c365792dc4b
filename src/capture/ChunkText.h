#pragma once
// Small text routines of the device configuration chunks: GUID text, hexadecimal and decimal
// numbers, and lookup in a name-sorted table.
#include "platform/dshow/Guid.h"

#include <cstdint>
#include <string>

// Braced 38-character GUID text, upper-case digits.
void appendGuid(std::string& text, const GUID& guid);
void appendHex32(std::string& text, std::uint32_t value);
void appendHex16(std::string& text, std::uint16_t value);
// Decimal, left-padded with "0" to `minDigits`.
void appendUnsigned(std::string& text, std::uint32_t value, int minDigits);
// Decimal of a signed value, the digits padded to `minDigits`; a negative value is written
// with a leading "-" (so "-1", a "none" index, reads back as -1).
void appendDecimal(std::string& text, int value, int minDigits);

// Reads 38 characters of GUID text (either case); throws base::CParseError.
GUID parseGuid(const char* text);
// 0..15 for 0-9, A-F, a-f; throws base::CParseError "hexadecimal character expected".
int hexDigitValue(char c);
// The whole range as an unsigned decimal (at most 4294967295) or a signed one (-2147483648
// to 2147483647, an optional leading "-"; texts written before signs were kept have none);
// throw base::CUnexpectedEndOfBuffer for an empty range and
// base::CParseError for anything else that is not a digit or for a value too large.
void parseUnsignedDecimal(const char* first, const char* last, std::uint32_t& out);
void parseSignedDecimal(const char* first, const char* last, int& out);

struct NamedValue {
    const char* name;
    int value;
};
// Binary search in rows sorted by byte-wise name order; `defaultValue` when not found.
int lookupNamedValue(const NamedValue* table, int count, const char* name, int defaultValue);
