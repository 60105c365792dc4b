#pragma once

// Typed handling of commands. A commander names the command classes it handles in a list and
// writes one `on(const XCmd&)` (or `on(XCmd&)` where it answers into the command) for each:
//
//     struct MyCommander::Handled : CommandList<StartBroadcastCmd, GetPingTimeCmd> {};
//     std::span<const int> MyCommander::handledCommands() const { return Handled::ids; }
//
//     void MyCommander::execCommand(Command* command)
//     {
//         if (command)
//             Handled::dispatch(*command, [this](auto& c) { on(c); });
//     }
//
// The list is a class nested in the commander's (`struct Handled;` in its header), so that the
// lists of commanders built in one unity batch never meet. It turns the command's id into the
// call of its class through a table made at compile time; the handler sees the command as its
// own class, so the commander casts nothing. The ids of the list are what the commander reports
// as handled (CommandTarget::handledCommands). A commander whose handlers run between its enter
// and leave lines dispatches with `[this](auto& c) { traced(c, [&] { on(c); }); }`; one with
// handlers of both kinds keeps two lists (Traced, Quiet) and joins them into Handled
// (JoinCommandLists).

#include "core/Command.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace command_handlers_detail {

template <class Cmd>
concept CatalogueCommand = std::is_base_of_v<Command, Cmd> && requires { Cmd::kId; };

template <std::size_t N>
constexpr bool distinct(const std::array<int, N>& ids)
{
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (ids[i] == ids[j])
                return false;
    return true;
}

} // namespace command_handlers_detail

template <class... Cmds>
    requires(command_handlers_detail::CatalogueCommand<Cmds> && ...)
struct CommandList {
    using List = CommandList;
    static constexpr std::size_t size = sizeof...(Cmds);
    // The ids of the listed classes, in the order written.
    static constexpr std::array<int, size> ids{Cmds::kId...};
    static_assert(command_handlers_detail::distinct(ids), "a command class is listed twice");

    static constexpr bool contains(int id) { return indexOf(id) >= 0; }
    // The position of the id in the list, -1 when it is not listed.
    static constexpr int indexOf(int id)
    {
        return id >= 0 && id <= kMaxId ? kTable[static_cast<std::size_t>(id)] : -1;
    }

    // Calls handler(command as its listed class) when the command's id is in the list; false
    // (and no call) otherwise. A const command is handed on as const.
    template <class Sent, class Handler>
        requires std::is_base_of_v<Command, std::remove_const_t<Sent>>
    static bool dispatch(Sent& sent, Handler&& handler)
    {
        using Base = std::conditional_t<std::is_const_v<Sent>, const Command, Command>;
        Base& command = sent;
        static_assert((std::is_invocable_v<Handler&, As<Base, Cmds>&> && ...), "a listed command has no handler");
        using Call = void (*)(Handler&, Base&);
        static constexpr Call calls[] = {&call<Cmds, Handler, Base>..., nullptr};
        const int index = indexOf(command.id());
        if (index < 0)
            return false;
        calls[index](handler, command);
        return true;
    }

private:
    static constexpr int kMaxId = std::max({0, Cmds::kId...});
    // Position in the list of each id up to the largest listed one, -1 where none.
    static constexpr auto kTable = [] {
        std::array<std::int16_t, kMaxId + 1> table{};
        table.fill(-1);
        std::int16_t position = 0;
        for (int id : ids)
            table[static_cast<std::size_t>(id)] = position++;
        return table;
    }();

    template <class Base, class Cmd>
    using As = std::conditional_t<std::is_const_v<Base>, const Cmd, Cmd>;

    template <class Cmd, class Handler, class Base>
    static void call(Handler& handler, Base& command)
    {
        // The id is the class's own: the command is a Cmd (or a class made from it).
        handler(static_cast<As<Base, Cmd>&>(command));
    }
};

namespace command_handlers_detail {
template <class... Lists>
struct Join;
template <class... Cmds>
struct Join<CommandList<Cmds...>> {
    using type = CommandList<Cmds...>;
};
template <class... A, class... B, class... Rest>
struct Join<CommandList<A...>, CommandList<B...>, Rest...> {
    using type = typename Join<CommandList<A..., B...>, Rest...>::type;
};
} // namespace command_handlers_detail

// One list of the classes of several lists (or of classes made from lists), in their order; a
// class may be in one only.
template <class... Lists>
using JoinCommandLists = typename command_handlers_detail::Join<typename Lists::List...>::type;
