#pragma once
// Where a hook may go in a loaded module: an offset from the module's load address is taken as
// a hook target only when it lies in one of the module's executable segments, its pages are
// mapped as code now, an instruction the decoder knows starts there, and, when the module's
// file carries a symbol table matching the loaded image, a function starts there. An offset
// measured on another build of the library fails one of these and is refused before a byte of
// the module is read or written.
#include <cstdint>

namespace ludocap {

// Why an offset names no place for a hook.
enum class CodeTargetFault {
    None,
    NoModule,         // the handle names no loaded module
    ZeroOffset,       // no offset: the module's own header
    OutsideModule,    // past every segment of the module
    NotCode,          // in a segment that is not executable: data, read-only data, headers
    NotMapped,        // the pages are not mapped readable and executable now
    Undecodable,      // no instruction the decoder knows starts there
    InsideFunction,   // within a function of the module's symbol table, not at its start
    OutsideFunctions, // in code that no function of the module's full symbol table covers
};

// The name of a fault, for log lines: "outside the module", "inside a function", ...
const char* codeTargetFaultText(CodeTargetFault fault);

// What the module's symbols say about a target.
enum class SymbolCheck {
    FunctionStart, // a function of the symbol table starts there
    NoSymbols,     // the file has no usable symbol table (stripped, or not the loaded image)
    Uncovered,     // only exported symbols are known and none covers it
};

struct CodeTarget {
    void* address = nullptr; // null unless fault is None
    CodeTargetFault fault = CodeTargetFault::NoModule;
    SymbolCheck symbols = SymbolCheck::NoSymbols;
};

// Checks module's load address + offset; module is a handle from dlopen.
CodeTarget codeTargetAt(void* module, uint32_t offset);

// The same for a back end: the address, or null after an error line naming the method (what),
// the offset and the fault.
void* checkedCodeTarget(void* module, uint32_t offset, const char* what);

} // namespace ludocap
