#pragma once

#include <string>

// Text forms of settings values. All are independent of the C locale.

// Leading white space, an optional sign and decimal digits; the rest is ignored. No number,
// or one outside the signed 32-bit range, gives def.
int stringToInt(const std::string& text, int def);
// The same for an unsigned 32-bit value (no minus sign).
unsigned stringToUnsigned(const std::string& text, unsigned def);
// Leading white space and a decimal floating-point number; the rest is ignored.
double stringToDouble(const std::string& text, double def);
// The first white-space-delimited word: 1 TRUE YES True Yes true yes give true, 0 FALSE NO
// False No false no give false, anything else def.
bool stringToBool(const std::string& text, bool def);

std::string boolToStdString(bool value);
// Decimal of the value read as unsigned 32-bit (-1 gives 4294967295).
std::string intToText(int value);
// Six significant digits, general format, trailing zeros dropped ("%g").
std::string doubleToString(double value);
