#pragma once
// The game's keyboard hook: hot keys reported to the studio on the release of their main key,
// and, in interactive mode, the keyboard taken over for the HUD, whose edit box types into the
// process's typed-text buffer and sends it with Enter. The key events reach it from the window
// system glue of the back end (XKeyboardFeed), already translated.
#include <cstdint>
#include <mutex>
#include <string>

namespace ludocap {

// Virtual-key codes the hook knows by value.
enum VirtualKey : uint32_t { VkBack = 0x08, VkReturn = 0x0D, VkShift = 0x10, VkControl = 0x11 };
// Keystroke flag bits: Alt held, and the event is a release.
enum KeyFlag : uint32_t { KeyFlagAlt = 1u << 29, KeyFlagRelease = 1u << 31 };

// The typed-text buffer: printable ASCII only, no terminator, no length limit. The keyboard
// thread edits it while the presenting thread reads and clears it.
class TypedText {
public:
    void append(char c);
    void removeLast();
    void clear();
    std::string text() const;

private:
    mutable std::mutex m_lock;
    std::string m_text;
};
TypedText& typedText();

// What a key event is to the hook: 0 the game takes it from its queue, 3 the game only looks at
// it. Only the first kind is acted on; a look at a key would otherwise count it twice.
enum KeyEventCode : int { KeyEventRemoved = 0, KeyEventPeeked = 3 };

// One key event. character is what the key translates to with the current keyboard state
// (0 when not exactly one character); held is the modifiers (HotKeyModifier bits) really held:
// for a release, those held at the press of its key (at the release where that press was not
// seen), which it matches the hot keys against.
// True when the event is swallowed.
bool HookKeyboardProc(int code, uint32_t virtualKey, uint32_t flags, char character, uint32_t held);

// Sends the typed text as a chat line (twitter false) or a tweet, then empties the buffer.
void sendTypedBuffer(bool twitter);

} // namespace ludocap
