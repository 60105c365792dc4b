#pragma once

class QString;

// A text for the user, translated in the studio's context "GlobalCommander", "||" as a line
// break.
namespace studiotext {
QString tr(const char* text);
}
