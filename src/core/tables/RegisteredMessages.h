#pragma once

// Window messages of the studio and its hot-key library. On this platform they are not
// registered at run time: both sides include this header and agree on the same fixed numbers,
// taken from the range that registered messages use. The capture agent and the studio's
// game-capture window speak through their own table (ludocap/core/WindowMessages.h), whose
// numbers start at 0xC100, so the two sets never meet.
// This header stays free of includes: it stands on its own.
namespace regmsg {

struct Entry {
    const char* name;
    unsigned id;
};

inline constexpr unsigned kFirstId = 0xC000;

inline constexpr Entry kTable[] = {
    {"WM_USER_PRINT_KEY_MSG", kFirstId + 0},
    {"WM_USER_ESCAPE_KEY_MSG", kFirstId + 1},
    {"WM_USER_HOOK_KEY_MSG", kFirstId + 2},
    {"WM_USER_WATCH_DOG_MSG", kFirstId + 3},
    {"WM_USER_CHAT_HISTORY_MSG", kFirstId + 4},
    {"WM_USER_CHANNEL_MSG", kFirstId + 5},
    {"WM_WATCH_DOG_KILL_PROCESS_MSG", kFirstId + 6},
    {"WM_USER_NEW_CHAT_MSG", kFirstId + 7},
    {"WM_GAME_KEYBOARD_SHORTCUT_MSG", kFirstId + 8},
};

inline constexpr unsigned kCount = sizeof(kTable) / sizeof(kTable[0]);

constexpr bool sameName(const char* a, const char* b)
{
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// The number of a message name, 0 for a name that is not in the table (as a failed
// registration gives).
constexpr unsigned messageId(const char* name)
{
    if (!name)
        return 0;
    for (const Entry& e : kTable)
        if (sameName(e.name, name))
            return e.id;
    return 0;
}

// The name of a message number, nullptr when it is none of the table.
constexpr const char* messageName(unsigned id)
{
    for (const Entry& e : kTable)
        if (e.id == id)
            return e.name;
    return nullptr;
}

inline constexpr unsigned WM_USER_PRINT_KEY_MSG = messageId("WM_USER_PRINT_KEY_MSG");
inline constexpr unsigned WM_USER_ESCAPE_KEY_MSG = messageId("WM_USER_ESCAPE_KEY_MSG");
inline constexpr unsigned WM_USER_HOOK_KEY_MSG = messageId("WM_USER_HOOK_KEY_MSG");
inline constexpr unsigned WM_USER_WATCH_DOG_MSG = messageId("WM_USER_WATCH_DOG_MSG");
inline constexpr unsigned WM_USER_CHAT_HISTORY_MSG = messageId("WM_USER_CHAT_HISTORY_MSG");
inline constexpr unsigned WM_USER_CHANNEL_MSG = messageId("WM_USER_CHANNEL_MSG");
inline constexpr unsigned WM_WATCH_DOG_KILL_PROCESS_MSG = messageId("WM_WATCH_DOG_KILL_PROCESS_MSG");
inline constexpr unsigned WM_USER_NEW_CHAT_MSG = messageId("WM_USER_NEW_CHAT_MSG");
inline constexpr unsigned WM_GAME_KEYBOARD_SHORTCUT_MSG = messageId("WM_GAME_KEYBOARD_SHORTCUT_MSG");

} // namespace regmsg
