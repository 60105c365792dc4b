#pragma once
// The end codes of the modal dialogs (QDialog::done).
//
// Error form of src/dialogs: the windows and their controllers have no failure results of their
// own, as src/ui has it (ui/shell/UICommander.h). A value the user entered that cannot be kept
// is refused before anything is stored: the checks append one text a refusal and answer false
// (SettingsCommander::validateVideoValues, checkHotKeysUnique), the refusals reach the user in
// one MessageBoxCmd, and the save answers false and leaves the window open with the settings
// untouched. How a dialog ended is a DialogEnd below; the user's answer to a question is the
// catalogue's answer code (MessageBoxAnswer, UpdateBoxAnswer, SaveRecordingAnswer), a choice
// and not an error. What a lower layer reports (a device that does not open, a page that does
// not load) is shown or logged as that layer gave it. Nothing in src/dialogs throws or catches.

// How a dialog ended: the accepting button, CANCEL, or the close button (also a close that the
// window system or the program forced). Callers take only DialogAccepted as accepted.
enum DialogEnd : int {
    DialogAccepted = 0,
    DialogCancelled = 2,
    DialogClosed = 3,
};
