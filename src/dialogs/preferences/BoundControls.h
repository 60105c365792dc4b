#pragma once
// The preferences window's controls that each show one row of the key catalogue as it is stored
// and store what the user set back under that row's key: a check box for a yes/no key, a number
// field, a volume slider, and a choice whose items carry the stored numbers. Filling and saving
// the window go through this one table (a new setting of that kind is one row of it); a control
// whose value is converted, derived, or tied to other fields or to the quality levels' rules
// has a function of its own in SettingsCommander.
//
// A row's section follows from its key's row: the global section, the game capture section, or
// the "general" section of the level being edited. A level's value is written only when it
// changes: a key stored empty and read as 0 or false must not count as an edit of the level
// (which would move the edits into Custom).
//
// How a control shows a stored value it cannot take: a choice whose items do not carry the
// number shows its first item, a slider the nearest end of its range, a number field 0 for a
// text that is no number (what the key reads as). SAVE then stores what the control shows.
#include <memory>

class QWidget;
class SettingsWindow;
namespace settings {
class QuorvanSettings;
class SettingsBase;
} // namespace settings

namespace prefs {

enum class ControlKind { Check, Number, Slider, Choice };
enum class BoundSection { Global, GameCapture, Level };

struct BoundControl {
    ControlKind kind;
    QWidget* (*control)(SettingsWindow& window);
    const char* key;
    BoundSection section;
    // The stored value shown in the control.
    void (*fill)(SettingsWindow& window, settings::SettingsBase& section);
    // The control's value stored; with onlyChanged, only when it differs from the stored one.
    void (*save)(SettingsWindow& window, settings::SettingsBase& section, bool onlyChanged);
};

// In the order the window is filled.
extern const BoundControl kBoundControls[];
extern const int kBoundControlCount;

// The section a row reads and writes, with level as the level being edited.
std::shared_ptr<settings::SettingsBase> sectionOf(settings::QuorvanSettings& settings, BoundSection section,
                                                  int level);
void fillBoundControls(SettingsWindow& window, settings::QuorvanSettings& settings, int level);
void saveBoundControls(SettingsWindow& window, settings::QuorvanSettings& settings, int level);

} // namespace prefs
