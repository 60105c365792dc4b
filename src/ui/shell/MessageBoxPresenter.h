#pragma once
// Shows a message or question and returns the code of the button chosen. Every modal box of
// the studio goes through the installed presenter, so tests answer without a person.
#include <QString>

class MessageBoxPresenter {
public:
    // Answer codes of the buttons.
    enum Answer { None = 0, Ok = 1, Yes = 3, No = 4, TryAgain = 8 };

    virtual ~MessageBoxPresenter() = default;
    // kind 3: a notice whose OK button answers 8 (try the disabled path again); kind 4: a
    // question answered 3 (yes) or 4 (no); kind 7 and others: a plain message.
    virtual int present(const QString& title, const QString& text, int kind) = 0;

    // The presenter in use; the Qt message box unless another was installed. Not owned.
    static MessageBoxPresenter& current();
    static MessageBoxPresenter* install(MessageBoxPresenter* presenter);
};
