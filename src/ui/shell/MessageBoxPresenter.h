#pragma once
// The one answerer of the studio's modal boxes. A box arrives built, laid out and placed; the
// presenter runs it until it is answered and returns the answer. The studio's presenter runs the
// box's own modal loop for the person at the screen; tests install one that reads the box and
// answers it.
enum class MessageBoxAnswer : int;
class MessageWindow;

class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    virtual MessageBoxAnswer present(MessageWindow& box) = 0;

    // Runs the box's modal loop; the answer its buttons finished it with.
    static MessageBoxAnswer runModal(MessageWindow& box);

    // The presenter in use: the installed one, else the modal loop. Not owned.
    static MessageBoxPresenter& current();
    // Returns the previous one; null puts the modal loop back.
    static MessageBoxPresenter* install(MessageBoxPresenter* presenter);
};
