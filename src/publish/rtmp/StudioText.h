#pragma once

class QString;

// A text for the user, translated in the given context (the one the catalogue keeps it in: a
// class's tr() keeps its texts under the class's name), "||" as a line break.
namespace studiotext {
QString translate(const char* context, const char* text);
}
