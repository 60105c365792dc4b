#pragma once

// The registered window messages. A registered name has the same number in every process that
// uses it; on this platform nothing registers them at run time: the studio, its hot-key library
// and the capture agent include this one table and agree on its fixed numbers, taken from the
// range that registered messages use. The numbers travel between processes (the agent's window
// messages to the studio's game-capture window, the hot-key reports through the X server), so a
// number, once given, keeps its name.
// This header stays free of includes: it stands on its own.
namespace regmsg {

enum Message : unsigned {
    MsgNone = 0,
    // The studio's hot keys.
    MsgPrintKey = 0xC000,
    MsgEscapeKey = 0xC001,
    MsgUserHookKey = 0xC002,
    // Between the agent in a game and the studio's game-capture window (the last one is the
    // studio's own, from its game watchdog).
    MsgWatchDog = 0xC100,
    MsgChatHistory = 0xC101,
    MsgChannel = 0xC102,
    MsgNewChat = 0xC103,
    MsgGameKeyboardShortcut = 0xC104,
    MsgWatchDogKillProcess = 0xC105,
};

struct Entry {
    const char* name;
    Message id;
};

inline constexpr Entry kTable[] = {
    {"WM_USER_PRINT_KEY_MSG", MsgPrintKey},
    {"WM_USER_ESCAPE_KEY_MSG", MsgEscapeKey},
    {"WM_USER_HOOK_KEY_MSG", MsgUserHookKey},
    {"WM_USER_WATCH_DOG_MSG", MsgWatchDog},
    {"WM_USER_CHAT_HISTORY_MSG", MsgChatHistory},
    {"WM_USER_CHANNEL_MSG", MsgChannel},
    {"WM_USER_NEW_CHAT_MSG", MsgNewChat},
    {"WM_GAME_KEYBOARD_SHORTCUT_MSG", MsgGameKeyboardShortcut},
    {"WM_WATCH_DOG_KILL_PROCESS_MSG", MsgWatchDogKillProcess},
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

} // namespace regmsg
