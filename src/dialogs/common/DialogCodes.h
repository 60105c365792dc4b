#pragma once
// The end codes of the modal dialogs (QDialog::done).

// How a dialog ended: the accepting button, CANCEL, or the close button (also a close that the
// window system or the program forced). Callers take only DialogAccepted as accepted.
enum DialogEnd : int {
    DialogAccepted = 0,
    DialogCancelled = 2,
    DialogClosed = 3,
};
