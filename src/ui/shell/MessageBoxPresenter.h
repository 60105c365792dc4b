#pragma once
// The one answerer of the studio's modal boxes. A box arrives built, laid out and placed; the
// presenter runs it until it is answered and returns the answer code (MessageBoxAnswer). The
// studio's presenter runs the box's own modal loop for the person at the screen; tests install
// one that reads the box and answers it.
class MessageWindow;

class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    virtual int present(MessageWindow& box) = 0;

    // The presenter in use: the installed one, else the modal loop. Not owned.
    static MessageBoxPresenter& current();
    // Returns the previous one; null puts the modal loop back.
    static MessageBoxPresenter* install(MessageBoxPresenter* presenter);
};
