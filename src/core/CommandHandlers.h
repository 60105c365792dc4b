#pragma once

// Typed handling of commands. A commander names the command classes it handles in a list and
// writes one `on(const XCmd&)` (or `on(XCmd&)` where it answers into the command) for each, then
// hands the list to its base in its constructor:
//
//     struct MyCommander::Handled : CommandList<Traced<StartBroadcastCmd>, GetPingTimeCmd> {};
//
//     MyCommander::MyCommander(CommandTarget* parent) : CommandTarget(parent, "My", false)
//     {
//         handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
//     }
//
// CommandTarget::execCommand then runs the handler of a listed command and passes every command
// on to the commander's children. How each handler is run is said where it is listed:
//   Traced<A, B>    the handlers run between the commander's enter and leave lines;
//   EndsWalk<A, B>  a command so handled goes no further down (the commander's children never
//                   see it);
//   Traced<EndsWalk<A>> and the like join both. A list may also name other lists, whose
//   classes it takes in their order (a class may be in one place only).
//
// The list is a class nested in the commander's (`struct Handled;` in its header), so that the
// lists of commanders built in one unity batch never meet. It turns the command's id into the
// call of its class through a table made at compile time; the handler sees the command as its
// own class, so the commander casts nothing. A handler that returns void has answered the
// command once it ran; one that may have nothing to say returns CommandAnswer.

#include "core/Command.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

class CommandTarget;

// What a handler that returns a value says of the command it was given.
enum class CommandAnswer { Given, NotGiven };

// How a listed handler is run (flags of a CommandHandler).
enum CommandHandlerFlag : unsigned {
    kHandlerQuiet = 0,
    kHandlerTraced = 1u << 0,   // between the enter and the leave line
    kHandlerEndsWalk = 1u << 1, // the command goes no further down
};

// One handler of a commander's table: true from call when the handler answered; answerers
// tells whether the command is a question (core/Command.h).
struct CommandHandler {
    int id;
    unsigned flags;
    bool (*call)(CommandTarget& owner, Command& command);
    Answerers answerers;
};

// A commander's handlers, found by the command's id.
struct CommandTable {
    std::span<const CommandHandler> handlers;
    std::span<const std::int16_t> index; // position in handlers per id, -1 where none

    const CommandHandler* find(int id) const
    {
        if (id < 0 || static_cast<std::size_t>(id) >= index.size() || index[static_cast<std::size_t>(id)] < 0)
            return nullptr;
        return &handlers[static_cast<std::size_t>(index[static_cast<std::size_t>(id)])];
    }
};

template <class... Cmds>
struct Traced {};
template <class... Cmds>
struct EndsWalk {};

namespace command_handlers_detail {

template <class Cmd>
concept CatalogueCommand = std::is_base_of_v<Command, Cmd> && requires { Cmd::kId; };

template <class Cmd, unsigned Flags>
struct Entry {
    using Class = Cmd;
    static constexpr unsigned flags = Flags;
};
template <class... Es>
struct Entries {};

template <class... Lists>
struct Cat {
    using type = Entries<>;
};
template <class... A>
struct Cat<Entries<A...>> {
    using type = Entries<A...>;
};
template <class... A, class... B, class... Rest>
struct Cat<Entries<A...>, Entries<B...>, Rest...> {
    using type = typename Cat<Entries<A..., B...>, Rest...>::type;
};

template <unsigned Flags, class Flat>
struct AddFlags;
template <unsigned Flags, class... Es>
struct AddFlags<Flags, Entries<Es...>> {
    using type = Entries<Entry<typename Es::Class, Es::flags | Flags>...>;
};

// One item of a list: a command class, a Traced<...> or EndsWalk<...> group, or another list.
template <unsigned Flags, class Item>
struct Flatten {
    static_assert(CatalogueCommand<Item>, "a list names command classes of the catalogue");
    using type = Entries<Entry<Item, Flags>>;
};
template <unsigned Flags, class Item>
    requires requires { typename Item::Flat; }
struct Flatten<Flags, Item> {
    using type = typename AddFlags<Flags, typename Item::Flat>::type;
};
template <unsigned Flags, class... Items>
struct Flatten<Flags, Traced<Items...>> {
    using type = typename Cat<typename Flatten<Flags | kHandlerTraced, Items>::type...>::type;
};
template <unsigned Flags, class... Items>
struct Flatten<Flags, EndsWalk<Items...>> {
    using type = typename Cat<typename Flatten<Flags | kHandlerEndsWalk, Items>::type...>::type;
};

template <std::size_t N>
constexpr bool distinct(const std::array<int, N>& ids)
{
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (ids[i] == ids[j])
                return false;
    return true;
}

template <class Flat>
struct ListOf;

template <class... Cmds, unsigned... Flags>
struct ListOf<Entries<Entry<Cmds, Flags>...>> {
    using Flat = Entries<Entry<Cmds, Flags>...>;
    static constexpr std::size_t size = sizeof...(Cmds);
    // The ids of the listed classes, in the order written, and how each handler is run.
    static constexpr std::array<int, size> ids{Cmds::kId...};
    static constexpr std::array<unsigned, size> flags{Flags...};
    static_assert(distinct(ids), "a command class is listed twice");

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

    // The table of an owner's handlers: invoke(owner, command as its listed class) runs one.
    // Invoke is a lambda without captures written in the owner's own code, so that the
    // handlers may be the owner's private members.
    template <class Owner, class Invoke>
    static const CommandTable& table()
    {
        static_assert(std::is_base_of_v<CommandTarget, Owner>);
        static_assert((std::is_invocable_v<Invoke, Owner&, Cmds&> && ...), "a listed command has no handler");
        static constexpr CommandHandler handlers[] = {{Cmds::kId, Flags, &run<Owner, Invoke, Cmds>, Cmds::kAnswerers}...,
                                                      {-1, 0, nullptr, Answerers::None}};
        static constexpr CommandTable instance{std::span<const CommandHandler>(handlers, size), kTable};
        return instance;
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

    template <class Owner, class Invoke, class Cmd>
    static bool run(CommandTarget& owner, Command& command)
    {
        Owner& self = static_cast<Owner&>(owner);
        Cmd& sent = static_cast<Cmd&>(command);
        if constexpr (std::is_void_v<std::invoke_result_t<Invoke, Owner&, Cmd&>>) {
            Invoke{}(self, sent);
            return true;
        } else {
            static_assert(std::is_same_v<std::invoke_result_t<Invoke, Owner&, Cmd&>, CommandAnswer>,
                          "a handler returns void or CommandAnswer");
            return Invoke{}(self, sent) == CommandAnswer::Given;
        }
    }
};

template <class... Items>
using FlatOf = typename Cat<typename Flatten<kHandlerQuiet, Items>::type...>::type;

} // namespace command_handlers_detail

template <class... Items>
struct CommandList : command_handlers_detail::ListOf<command_handlers_detail::FlatOf<Items...>> {
    using List = CommandList;
};

// One list of the classes of several lists (or of classes made from lists), in their order; a
// class may be in one only.
template <class... Lists>
using JoinCommandLists = CommandList<Lists...>;
