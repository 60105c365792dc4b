#pragma once
// The answer codes of the message boxes: the button the user pressed, 0 for a box that closed
// without one (faded out, Escape, the window system).
enum MessageBoxAnswer : int {
    AnswerNone = 0,
    AnswerClose = 1,    // the close picture
    AnswerOk = 2,
    AnswerYes = 3,
    AnswerNo = 4,       // "Always" in the check box
    AnswerCancel = 5,   // "Never" in the check box
    AnswerContinue = 6, // "No" in the check box
    AnswerTryAgain = 7,
    AnswerRetry = 8,
};
