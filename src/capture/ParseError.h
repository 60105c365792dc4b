#pragma once
// The parse exceptions of the configuration readers; they are caught at the readers' own edge.
#include <stdexcept>

namespace base {

class CParseError : public std::runtime_error {
public:
    explicit CParseError(const char* message) : std::runtime_error(message) {}
};

class CUnexpectedEndOfBuffer : public CParseError {
public:
    explicit CUnexpectedEndOfBuffer(const char* message) : CParseError(message) {}
};

} // namespace base
