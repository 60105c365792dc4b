#pragma once
// The instructions objdump finds in a file's code: address, bytes and its text, read from
// `objdump -d --insn-width=16` (one line per instruction).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace hooktest {

struct ListedInstruction {
    std::string function;
    uint64_t address = 0;
    std::vector<uint8_t> bytes;
    std::string text;
    int indexInFunction = 0;
};

inline std::vector<ListedInstruction> objdumpListing(const std::string& file, const std::string& machine)
{
    std::vector<ListedInstruction> out;
    const std::string command = "objdump -d -z --insn-width=16 " + (machine.empty() ? std::string() : "-M " + machine + " ")
                                + "'" + file + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::string function;
    int index = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        // "0000000000001139 <name>:" opens a function.
        if (!s.empty() && s[0] != ' ' && s.size() > 2 && s.back() == ':' && s.find('<') != std::string::npos) {
            function = s.substr(s.find('<') + 1, s.rfind('>') - s.find('<') - 1);
            index = 0;
            continue;
        }
        // "   1139:\t55                   \tpush   %rbp"
        const auto colon = s.find(":\t");
        if (colon == std::string::npos || s.empty() || s[0] != ' ')
            continue;
        const auto tab = s.find('\t', colon + 2);
        if (tab == std::string::npos)
            continue;
        ListedInstruction in;
        in.function = function;
        in.address = std::stoull(s.substr(0, colon), nullptr, 16);
        const std::string hex = s.substr(colon + 2, tab - colon - 2);
        for (std::size_t i = 0; i + 1 < hex.size(); ++i) {
            if (hex[i] == ' ')
                continue;
            in.bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            ++i;
        }
        in.text = s.substr(tab + 1);
        in.indexInFunction = index++;
        if (!in.bytes.empty())
            out.push_back(std::move(in));
    }
    ::pclose(pipe);
    return out;
}

} // namespace hooktest
