#pragma once

#include <string>

// Removes blanks at both ends of text, in place.
void trimSpaces(std::string& text);
// Replaces every occurrence of what in text by with, left to right; replaced text is not
// scanned again. An empty what changes nothing.
void replaceAll(std::string& text, const std::string& what, const std::string& with);
// Decimal text of value.
std::string intToStdString(long long value);
