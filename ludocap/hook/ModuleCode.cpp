#include "ludocap/hook/ModuleCode.h"

#include "ludocap/core/AgentLog.h"
#include "ludocap/hook/CodeMemory.h"
#include "ludocap/hook/InstructionLength.h"

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ludocap {
namespace {

// The implant a hook writes: the bytes that must lie in the module's code.
constexpr uint64_t kImplantSize = 5;
// The decoder reads at most this much of one instruction.
constexpr std::size_t kLongestInstruction = 15;
// A symbol table larger than this is not read (no library of a game comes near it).
constexpr uint64_t kMaxSymbolTable = uint64_t {256} << 20;

#if defined(__x86_64__)
constexpr unsigned char kElfClass = ELFCLASS64;
#else
constexpr unsigned char kElfClass = ELFCLASS32;
#endif

struct LoadedModule {
    uintptr_t base = 0;
    std::string path;
    std::vector<ElfW(Phdr)> segments; // the loaded image's program headers
};

bool findLoaded(void* handle, LoadedModule& out)
{
    link_map* map = nullptr;
    if (!handle || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return false;
    struct Search {
        const link_map* map;
        LoadedModule* out;
        bool found;
    } search {map, &out, false};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            const char* name = info->dlpi_name ? info->dlpi_name : "";
            const char* mapName = s->map->l_name ? s->map->l_name : "";
            if (info->dlpi_addr != s->map->l_addr || std::strcmp(name, mapName) != 0)
                return 0;
            s->out->base = info->dlpi_addr;
            // The program itself has no name here.
            s->out->path = *name ? name : "/proc/self/exe";
            s->out->segments.assign(info->dlpi_phdr, info->dlpi_phdr + info->dlpi_phnum);
            s->found = true;
            return 1;
        },
        &search);
    return search.found;
}

// Reads of a file that never go past its end.
class ElfFile {
public:
    explicit ElfFile(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st {};
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode))
            m_size = static_cast<uint64_t>(st.st_size);
    }
    ~ElfFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ElfFile(const ElfFile&) = delete;
    ElfFile& operator=(const ElfFile&) = delete;

    bool read(uint64_t at, uint64_t size, void* out) const
    {
        if (m_fd < 0 || at > m_size || size > m_size - at)
            return false;
        auto* to = static_cast<char*>(out);
        while (size > 0) {
            const ssize_t n = ::pread(m_fd, to, static_cast<std::size_t>(size), static_cast<off_t>(at));
            if (n <= 0)
                return false;
            to += n;
            at += static_cast<uint64_t>(n);
            size -= static_cast<uint64_t>(n);
        }
        return true;
    }

private:
    int m_fd;
    uint64_t m_size = 0;
};

bool sameSegment(const ElfW(Phdr)& a, const ElfW(Phdr)& b)
{
    return a.p_type == b.p_type && a.p_flags == b.p_flags && a.p_offset == b.p_offset && a.p_vaddr == b.p_vaddr &&
           a.p_filesz == b.p_filesz && a.p_memsz == b.p_memsz;
}

bool isFunction(const ElfW(Sym)& symbol)
{
    const unsigned type = ELF64_ST_TYPE(symbol.st_info);
    return (type == STT_FUNC || type == STT_GNU_IFUNC) && symbol.st_shndx != SHN_UNDEF;
}

// What the module's file says of offset, when the file is the image that is loaded.
SymbolCheck checkSymbols(const LoadedModule& module, uint64_t offset, CodeTargetFault& fault)
{
    const ElfFile file(module.path);
    ElfW(Ehdr) header {};
    if (!file.read(0, sizeof header, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != kElfClass || header.e_phentsize != sizeof(ElfW(Phdr)) ||
        header.e_shentsize != sizeof(ElfW(Shdr)))
        return SymbolCheck::NoSymbols;
    // Another build of the library at the same path has other segments.
    if (header.e_phnum != module.segments.size())
        return SymbolCheck::NoSymbols;
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!file.read(header.e_phoff, sizeof(ElfW(Phdr)) * segments.size(), segments.data()))
        return SymbolCheck::NoSymbols;
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (!sameSegment(segments[i], module.segments[i]))
            return SymbolCheck::NoSymbols;

    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    if (sections.empty() || !file.read(header.e_shoff, sizeof(ElfW(Shdr)) * sections.size(), sections.data()))
        return SymbolCheck::NoSymbols;
    // The full table when the file keeps it; else the exported symbols alone.
    const ElfW(Shdr)* table = nullptr;
    for (const ElfW(Shdr)& s : sections)
        if (s.sh_type == SHT_SYMTAB)
            table = &s;
    const bool full = table != nullptr;
    if (!table)
        for (const ElfW(Shdr)& s : sections)
            if (s.sh_type == SHT_DYNSYM)
                table = &s;
    if (!table || table->sh_entsize != sizeof(ElfW(Sym)) || table->sh_size > kMaxSymbolTable)
        return SymbolCheck::NoSymbols;
    std::vector<ElfW(Sym)> symbols(table->sh_size / sizeof(ElfW(Sym)));
    if (!file.read(table->sh_offset, sizeof(ElfW(Sym)) * symbols.size(), symbols.data()))
        return SymbolCheck::NoSymbols;

    bool anyFunction = false;
    bool inside = false;
    for (const ElfW(Sym)& symbol : symbols) {
        if (!isFunction(symbol))
            continue;
        anyFunction = true;
        if (symbol.st_value == offset)
            return SymbolCheck::FunctionStart;
        if (symbol.st_value < offset && offset - symbol.st_value < symbol.st_size)
            inside = true;
    }
    if (inside) {
        fault = CodeTargetFault::InsideFunction;
        return SymbolCheck::Uncovered;
    }
    if (!anyFunction)
        return SymbolCheck::NoSymbols;
    if (full)
        fault = CodeTargetFault::OutsideFunctions;
    return SymbolCheck::Uncovered;
}

} // namespace

const char* codeTargetFaultText(CodeTargetFault fault)
{
    switch (fault) {
    case CodeTargetFault::None:
        return "a place for a hook";
    case CodeTargetFault::NoModule:
        return "in no loaded module";
    case CodeTargetFault::ZeroOffset:
        return "not given";
    case CodeTargetFault::OutsideModule:
        return "outside the module";
    case CodeTargetFault::NotCode:
        return "not in the module's code";
    case CodeTargetFault::NotMapped:
        return "not mapped as code";
    case CodeTargetFault::Undecodable:
        return "not at an instruction";
    case CodeTargetFault::InsideFunction:
        return "inside a function, not at its start";
    case CodeTargetFault::OutsideFunctions:
        return "in no function of the module";
    }
    return "not usable";
}

CodeTarget codeTargetAt(void* module, uint32_t offset)
{
    CodeTarget result;
    LoadedModule loaded;
    if (!findLoaded(module, loaded))
        return result;
    if (offset == 0) {
        result.fault = CodeTargetFault::ZeroOffset;
        return result;
    }
    // The module's own description of its image first: nothing of it is read before the
    // offset is known to lie in its code.
    const ElfW(Phdr)* segment = nullptr;
    for (const ElfW(Phdr)& s : loaded.segments)
        if (s.p_type == PT_LOAD && s.p_vaddr <= offset && offset - s.p_vaddr < s.p_memsz)
            segment = &s;
    if (!segment) {
        result.fault = CodeTargetFault::OutsideModule;
        return result;
    }
    const uint64_t codeEnd = segment->p_vaddr + segment->p_filesz;
    if ((segment->p_flags & PF_X) == 0 || offset + kImplantSize > codeEnd) {
        result.fault = CodeTargetFault::NotCode;
        return result;
    }
    CodeTargetFault symbolFault = CodeTargetFault::None;
    result.symbols = checkSymbols(loaded, offset, symbolFault);
    if (symbolFault != CodeTargetFault::None) {
        result.fault = symbolFault;
        return result;
    }
    auto* address = reinterpret_cast<uint8_t*>(loaded.base + offset);
    if (!isMappedCode(address, kImplantSize)) {
        result.fault = CodeTargetFault::NotMapped;
        return result;
    }
    const int readable = rangeProtection(address, kLongestInstruction);
    const DecodedInstruction first =
        readable >= 0 && (readable & PROT_READ) ? decodeInstruction(address) : DecodedInstruction {};
    if (first.length == 0 || offset + static_cast<uint64_t>(first.length) > codeEnd) {
        result.fault = CodeTargetFault::Undecodable;
        return result;
    }
    result.fault = CodeTargetFault::None;
    result.address = address;
    return result;
}

void* checkedCodeTarget(void* module, uint32_t offset, const char* what)
{
    const CodeTarget target = codeTargetAt(module, offset);
    if (!target.address) {
        Debug_Error("%s: offset 0x%x is %s, not hooked.", what, offset, codeTargetFaultText(target.fault));
        return nullptr;
    }
    if (target.symbols != SymbolCheck::FunctionStart)
        Debug_Info("%s: offset 0x%x is code; no symbol of the module confirms a function there.", what, offset);
    return target.address;
}

} // namespace ludocap
