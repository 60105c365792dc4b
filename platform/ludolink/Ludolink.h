#pragma once
// The channel library between the studio (server end) and the hooked game (client end): typed
// text records, one per message, in order, over a SOCK_SEQPACKET socket "ludolink" in the
// private folder of shared objects. The server takes only peers of its own user, and only the
// hooked game's process once that is known.
//
// Error form of platform/ludolink: a C interface, each call answering as its comment says: 1 on
// success and 0 on failure (the ends made, a record sent or held), a null record when none waits,
// -1 for no handle or no type. The library logs nothing and throws nothing; its callers log what
// they give up (a record that is refused is dropped: the HUD's lines are not kept back).
#include <cstdint>

extern "C" {

// The kinds of message the studio sends and the game's HUD reads.
enum LulkMessageType : int32_t {
    LulkStatusLine = 0,     // a status line shown at once
    LulkStatusClear = 1,    // clears the status line (as 3)
    LulkStatusProgress = 2, // a status line of the broadcast's progress
    LulkStatusFinish = 3,   // clears the status line
    LulkChatLine = 4,       // one chat line as XML
    LulkClearChat = 5,      // empties the chat list
    LulkRecordNumber = 6,   // the number shown after the frame rate while recording
    LulkTimer = 7,          // the broadcast stopwatch: "0" start, "1" stop
    LulkWarningCode = 9,    // the warning code in decimal
    LulkRate = 10,          // the rate text
    LulkChannelName = 11,   // the channel name
    LulkTwitterLine = 12,   // one Twitter line
    LulkHudText = 13,       // one of the HUD's own texts in the user's language (ludocap/core/HudTexts.h)
};

// One message record: the type (0 to 13) and a NUL-terminated text.
struct LulkMessage {
    int32_t type;
    uint32_t length;
    char text[4004];
};
static_assert(sizeof(LulkMessage) == 4012);

// Server end.
int LulkCreateServer(int threaded);
int LulkIsInit();
int LulkGetConnectedStatus();
// Sends the record to the connected game; 0 when none is connected or the record is refused.
// A record the game's end has no room for now is held, in order, and sent by LulkFlush.
int LulkWrite(const LulkMessage* message);
// Sends what the game's end has room for of the held records; the number still held.
int LulkFlush();
// While records are held: the socket to wait on until it can be written, then LulkFlush; -1
// when none is held.
int LulkHeldRecordsHandle();
void LulkClientDisconnected();
// The only process the server accepts from now on (0: any process of this user).
void LulkSetExpectedClient(int32_t pid);

// Client end.
int LulkCreateClient(int flag);
// The next record, removed from the queue; null when none waits. Valid until the next read on
// the same thread.
LulkMessage* LulkRead();
int LulkGetType(const LulkMessage* message);
char* LulkGetMessage(LulkMessage* message);

// Both ends: fills *message with text (cut to fit) and type.
void LulkSetMessage(LulkMessage** message, const char* text, int type);
// Closes this process's ends.
void LulkDestroy();
}
