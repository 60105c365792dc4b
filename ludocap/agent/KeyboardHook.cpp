#include "ludocap/agent/KeyboardHook.h"

#include "ludocap/agent/ChannelIntake.h"
#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/core/AgentLog.h"
#include "ludocap/core/SharedSection.h"
#include "ludocap/core/WindowMessages.h"

namespace ludocap {

namespace {

constexpr const char* kSlotLines[HotKeyCount] = {
    "Keyboard record start\r\n",     "Keyboard record stop\r\n",      "Keyboard HUD hotkey\r\n",
    "Keyboard cam only hotkey\r\n",  "Keyboard game only hotkey\r\n", "Keyboard 2d mix hotkey\r\n",
    "Keyboard 3d mix hotkey\r\n",    "Keyboard switch interactive hotkey\r\n",
    "Keyboard change HUD pos hotkey\r\n",
};

void addModifier(uint32_t virtualKey)
{
    if (virtualKey == VkShift)
        sg_Dll->m_modifiers |= HotKeyShift;
    else if (virtualKey == VkControl)
        sg_Dll->m_modifiers |= HotKeyCtrl;
}

bool matches(int slot, uint32_t virtualKey)
{
    const HotKey& key = sg_Dll->hotKey(static_cast<HotKeyID>(slot));
    return key.virtualKey != 0 && key.virtualKey == virtualKey && key.modifiers == sg_Dll->m_modifiers;
}

void sendShortcut(int slot)
{
    // Bounded: a busy studio never holds the keyboard.
    sendWindowMessage(sg_Dll->masterWindow(), MsgGameKeyboardShortcut, 0, slot);
}

// The modifiers of a release: those really held (a modifier held across two presses of the main
// key counts for both), Alt also from its flag.
void releaseModifiers(uint32_t flags, uint32_t held)
{
    sg_Dll->m_modifiers = held & (HotKeyAlt | HotKeyCtrl | HotKeyShift);
    if (flags & KeyFlagAlt)
        sg_Dll->m_modifiers |= HotKeyAlt;
}

// A release in interactive mode: only the interactive-mode switch fires.
void interactiveRelease(uint32_t virtualKey, uint32_t flags, uint32_t held)
{
    releaseModifiers(flags, held);
    if (matches(HotKeyInteractive, virtualKey)) {
        Debug_Info("Keyboard switch interactive hotkey\r\n");
        sendShortcut(HotKeyInteractive);
    }
    sg_Dll->m_modifiers = 0;
}

} // namespace

void TypedText::append(char c)
{
    std::lock_guard lock(m_lock);
    m_text.push_back(c);
}

void TypedText::removeLast()
{
    std::lock_guard lock(m_lock);
    if (!m_text.empty())
        m_text.pop_back();
}

void TypedText::clear()
{
    std::lock_guard lock(m_lock);
    m_text.clear();
}

std::string TypedText::text() const
{
    std::lock_guard lock(m_lock);
    return m_text;
}

TypedText& typedText()
{
    static auto& t = *new TypedText; // kept until the process ends
    return t;
}

void sendTypedBuffer(bool twitter)
{
    const std::string text = typedText().text();
    if (text.empty())
        return;
    sendTypedText(text, twitter);
    typedText().clear();
}

bool HookKeyboardProc(int code, uint32_t virtualKey, uint32_t flags, char character, uint32_t held)
{
    const bool release = (flags & KeyFlagRelease) != 0;
    if (sg_Dll->GetInteractiveMode() && g_Proc.isInteractiveAllowed()) {
        if (sg_Dll->GetKeyboardFocus()) {
            // Swallowed whatever the code; acted on once, when the event leaves the queue.
            if (code != KeyEventRemoved)
                return true;
            if (release) {
                interactiveRelease(virtualKey, flags, held);
            } else if (virtualKey == VkShift || virtualKey == VkControl) {
                addModifier(virtualKey);
            } else if (character != 0) {
                // Neither the character nor its key is logged: they are what the player types.
                Debug_Info("HookKeyboardProc Key interactive, nCode = %d \r\n", code);
                const unsigned char c = static_cast<unsigned char>(character);
                if (c == 8)
                    typedText().removeLast();
                else if (c == 13 && sg_Dll->GetKeyboardCaptureControl() == CaptureChat)
                    sendTypedBuffer(false);
                else if (c == 13 && sg_Dll->GetKeyboardCaptureControl() == CaptureTwitter)
                    sendTypedBuffer(true);
                else if (c >= 32 && c <= 126)
                    typedText().append(character);
            }
            return true;
        }
        if (code != KeyEventRemoved)
            return true;
        if (release)
            interactiveRelease(virtualKey, flags, held);
        else
            addModifier(virtualKey);
        return true;
    }
    if (code == KeyEventRemoved) {
        if (release) {
            releaseModifiers(flags, held);
            for (int slot = 0; slot < HotKeyCount; ++slot)
                if (matches(slot, virtualKey)) {
                    Debug_Info("%s", kSlotLines[slot]);
                    sendShortcut(slot);
                }
            sg_Dll->m_modifiers = 0;
        } else {
            addModifier(virtualKey);
        }
    }
    return false;
}

} // namespace ludocap
