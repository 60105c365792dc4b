#pragma once
// The hidden service dialog for the settings the preferences do not show: the Akamai backup
// publishing point (its password masked), the frame-count limit, the frame-dump folder, the
// first Blackmagic frames to drop, the crash-test menu item and the restart after any error.
// It reads the global settings into its controls when it is built and writes them back on
// SAVE, like every other setter (the password goes to the system keyring, never into the file);
// the close button, CANCEL and Escape store nothing. The about window opens it.
#include "core/EventHandler.h"
#include "dialogs/common/DialogCodes.h"
#include "ui/kit/CustomDialog.h"

#include <QPixmap>

#include <array>
#include <memory>

class Button;
class CheckBox;
class Edit;
namespace settings {
class SettingsBase;
}

class DebugSettingsWindow : public CustomDialog {
    Q_OBJECT
public:
    // The edits, top to bottom in the left column, then the right one.
    enum Field { EntryPoint, StreamName, UserName, Password, FrameLimit, ImageDumpFolder, DropBmFrames, FieldCount };

    // Without settings the dialog shows empty fields and stores nothing.
    DebugSettingsWindow(QWidget* parent, std::shared_ptr<settings::SettingsBase> global);
    ~DebugSettingsWindow() override;

    QSize sizeHint() const override { return m_background.size(); }
    QRect dragArea() const override { return QRect(25, 0, width() - 50, 65); }

    Button* closeButton() const { return m_closeButton; }
    Button* saveButton() const { return m_saveButton; }
    Button* cancelButton() const { return m_cancelButton; }
    Edit* edit(Field field) const { return m_edits[field]; }
    CheckBox* crashMenuBox() const { return m_crashMenuBox; }
    CheckBox* restartOnErrorBox() const { return m_restartBox; }

    // Escape and the window system's close end the dialog as the close button does.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildBackground();
    void load();
    void save();
    void cancel();
    void closeDialog();

    std::shared_ptr<settings::SettingsBase> m_global;
    QPixmap m_background;
    Button* m_closeButton = nullptr;
    Button* m_saveButton = nullptr;
    Button* m_cancelButton = nullptr;
    std::array<Edit*, FieldCount> m_edits{};
    CheckBox* m_crashMenuBox = nullptr;
    CheckBox* m_restartBox = nullptr;
    EventHandler<DebugSettingsWindow> m_closeClicked{this, &DebugSettingsWindow::closeDialog};
    EventHandler<DebugSettingsWindow> m_saveClicked{this, &DebugSettingsWindow::save};
    EventHandler<DebugSettingsWindow> m_cancelClicked{this, &DebugSettingsWindow::cancel};
};
