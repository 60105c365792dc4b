#pragma once
// The codes of the studio's two questions that are no message boxes: the update notice
// (UpdateBoxCmd) and the question after a recorded broadcast (SaveRecordingWindowCmd).

// Which update notice it is.
enum class UpdateBoxKind : int {
    Forced = 0,    // install or the program ends
    Suggested = 1, // install, skip this version or be reminded later
};

// How the update notice was closed.
enum class UpdateBoxAnswer : int {
    Install = 0,
    SkipThisVersion = 1,
    RemindMeLater = 2,
    Closed = 3, // the close button, Escape, the window system or QuitCmd
};

// What the save-recording question answers; the numbers are the dialog's end codes.
enum class SaveRecordingAnswer : int {
    Keep = 0,   // under the typed name
    Delete = 1, // confirmed first
    Closed = 3, // no answer: the window system closed it or the program's end did
};
