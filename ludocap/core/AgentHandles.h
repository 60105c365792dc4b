#pragma once
// This process's own handles of the events whose ids the frame block's slots show. A slot is
// meaningful only in the process that wrote it: an id this process did not give out (another
// game's, or a cleared slot) makes it open its own handle by name.
#include "ludocap/core/SharedObjects.h"

#include <cstdint>

namespace ludocap {

// Event names shared with the studio.
inline constexpr const char* kSendReadyEvent = "HANDLE_SEND_READY_";
inline constexpr const char* kGameReadyEvent = "HANDLE_GAME_READY_";
inline constexpr const char* kConnectEvent = "HANDLE_CONNECT_DLL_";
inline constexpr const char* kDisconnectEvent = "HANDLE_DISCONNECT_DLL_";
inline constexpr const char* kGameHookedEvent = "HANDLE_GAME_HOOKED__";
inline constexpr const char* kSetLocalHotKeysEvent = "HANDLE_KR_SET_LOCAL_HOTKEYS__";
inline constexpr const char* kUnsetLocalHotKeysEvent = "HANDLE_KR_UNSET_LOCAL_HOTKEYS__";

struct SlotEvent {
    NamedEvent event;
    uint32_t id = 0;

    // The event behind slot: reuses this process's handle while slot shows its id, otherwise
    // opens name anew and writes the new id into slot (0 when the open failed). A zero slot
    // means the studio cleared it for a new capture, so the handle is renewed then too.
    NamedEvent* refresh(uint32_t& slot, const char* name);
    void close(uint32_t& slot);
};

struct AgentHandles {
    SlotEvent gameReady;
    SlotEvent sendReady;
    SlotEvent agentGameHooked;
    SlotEvent connect;
    SlotEvent disconnect;
    // Held by the process object, not published in a slot.
    NamedEvent setHotKeys;
    NamedEvent unsetHotKeys;
};

AgentHandles& agentHandles();

} // namespace ludocap
