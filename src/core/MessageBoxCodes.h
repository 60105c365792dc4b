#pragma once
// The codes of the message boxes (MessageBoxCmd and MessageCheckBoxCmd): which answers a box
// offers and which one the user gave. The numbers are the ones every sender has always used.

// The answer buttons a box shows, left to right. Kind 1 shows the buttons of kind 0; a plain
// box takes kinds above 5 (and below 0) as Ok, a check box those above 6.
enum class MessageBoxKind : int {
    CancelTryAgainContinue = 0,
    OkCancel = 2,
    RetryCancel = 3,
    YesNo = 4,
    YesNoCancel = 5,
    // In a check box: Yes, Always, Never and No (the answers Yes, No, Cancel and Continue);
    // in a plain box: Ok.
    CheckQuestion = 6,
    Ok = 7,
};

// The button the user pressed, None for a box that closed without one (faded out, Escape, the
// window system).
enum class MessageBoxAnswer : int {
    None = 0,
    Close = 1,    // the close picture
    Ok = 2,
    Yes = 3,
    No = 4,       // "Always" in the check box
    Cancel = 5,   // "Never" in the check box
    Continue = 6, // "No" in the check box
    TryAgain = 7,
    Retry = 8,
};

// The answers that have a button of their own (the close picture aside), in code order.
inline constexpr MessageBoxAnswer kButtonAnswers[] = {
    MessageBoxAnswer::Ok,       MessageBoxAnswer::Yes,      MessageBoxAnswer::No,    MessageBoxAnswer::Cancel,
    MessageBoxAnswer::Continue, MessageBoxAnswer::TryAgain, MessageBoxAnswer::Retry,
};
