#include "core/settings/LevelRanges.h"

#include <cctype>
#include <charconv>

namespace settings {

const LevelFieldRange& levelFieldRange(LevelField field)
{
    return kLevelFieldRanges[static_cast<int>(field)];
}

std::optional<long> airableValue(const LevelFieldRange& row, const std::string& stored)
{
    size_t from = 0, to = stored.size();
    while (from < to && std::isspace(static_cast<unsigned char>(stored[from])))
        ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(stored[to - 1])))
        --to;
    long value = 0;
    const auto [end, error] = std::from_chars(stored.data() + from, stored.data() + to, value);
    if (from == to || error != std::errc() || end != stored.data() + to || value < row.lowest || value > row.highest)
        return std::nullopt;
    return value;
}

} // namespace settings
