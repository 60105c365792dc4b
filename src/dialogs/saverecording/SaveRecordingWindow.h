#pragma once
// "SAVE YOUR RECORDING": the modal question after a recorded broadcast, with the recording's
// name field, SAVE RECORDING (enabled while there is a name) and DELETE RECORDING. The window
// has no logic beyond its keys and its name: Return and Enter save a named recording, Escape
// presses DELETE RECORDING, and a save without a name (empty, or spaces only: Return, or a click
// on the waiting SAVE RECORDING) is refused with a line that asks for one in place of the note
// under the field. Its controller installs the button handlers and reads the answer.
#include "core/QuestionCodes.h"
#include "dialogs/common/DialogCodes.h"
#include "ui/kit/CustomDialog.h"

#include <QPixmap>

class Button;
class Edit;

// The dialog ends with its answer (SaveRecordingWindowCmd's result) as its end code. A close
// that the window system asks for (or an end the program forces) is no answer: it has a code of
// its own.
static_assert(static_cast<int>(SaveRecordingAnswer::Keep) == DialogAccepted);
static_assert(static_cast<int>(SaveRecordingAnswer::Closed) == DialogClosed);

class SaveRecordingWindow : public CustomDialog {
    Q_OBJECT
public:
    explicit SaveRecordingWindow(QWidget* parent);
    ~SaveRecordingWindow() override;

    QSize sizeHint() const override { return m_background.size(); }
    QRect dragArea() const override { return QRect(25, 0, width(), 45); }

    Button* deleteButton() const { return m_deleteButton; }
    Button* saveButton() const { return m_saveButton; }
    Edit* nameEdit() const { return m_nameEdit; }
    // Whether the name field holds a name (not empty, not spaces only).
    bool hasName() const;
    // Asks for a name: the line under the field says so and the field takes the focus.
    void askForName();
    bool askingForName() const { return m_askingForName; }

    // The answer the dialog last ended with; Closed until it ends with one (so a modal loop
    // that the program's end breaks off reads as closed, not as an answer).
    SaveRecordingAnswer answer() const { return static_cast<SaveRecordingAnswer>(m_answer); }

    // Ends the dialog with the answer as its end code.
    void end(SaveRecordingAnswer answer) { done(static_cast<int>(answer)); }
    void done(int code) override;
    // The window system's close (and QDialog's Escape) reject: that is Closed.
    void reject() override;

public slots:
    void onTextChanged(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The face, with the note under the name field or the request for a name.
    QPixmap buildBackground(bool askingForName) const;

    QPixmap m_background;
    QPixmap m_backgroundAskingForName;
    bool m_askingForName = false;
    Button* m_deleteButton = nullptr;
    Button* m_saveButton = nullptr;
    Edit* m_nameEdit = nullptr;
    int m_answer = static_cast<int>(SaveRecordingAnswer::Closed);
};
