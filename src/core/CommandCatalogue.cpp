#include "core/CommandCatalogue.h"

#include "core/Commands.h"

#include <algorithm>
#include <array>

namespace {

#define STREVIX_COMMAND(ID, NAME, BASE, ...) CommandInfo{ID, #NAME, std::is_base_of_v<GuiCommand, NAME>, NAME::kAnswerers},
constexpr CommandInfo kCatalogue[] = {
#include "core/CommandCatalogue.def"
};
#undef STREVIX_COMMAND

constexpr bool idsAscendAndUnique()
{
    for (std::size_t i = 1; i < std::size(kCatalogue); ++i)
        if (kCatalogue[i - 1].id >= kCatalogue[i].id)
            return false;
    return true;
}
static_assert(idsAscendAndUnique(), "command ids must ascend and be unique");

} // namespace

std::span<const CommandInfo> commandCatalogue()
{
    return kCatalogue;
}

const CommandInfo* findCommandInfo(int id)
{
    auto it = std::lower_bound(std::begin(kCatalogue), std::end(kCatalogue), id,
                               [](const CommandInfo& info, int value) { return info.id < value; });
    return it != std::end(kCatalogue) && it->id == id ? &*it : nullptr;
}
