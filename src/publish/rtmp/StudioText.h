#pragma once

class QString;

// A text for the user, translated in the studio's context "GlobalCommander", "||" as a line
// break.
namespace studiotext {
QString tr(const char* text);
// The kind of message box (MessageBoxCmd::kind) that informs: one OK button.
inline constexpr int kInfoBoxKind = 7;
}
