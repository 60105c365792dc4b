#pragma once
// The "CAM PROPERTIES" dialog of a camera (a device that is not a capture card): a colour
// space, then a size, both from the device's media types. It ends with DialogAccepted (SAVE),
// DialogCancelled or DialogClosed and changes nothing on the device itself.
#include "core/EventHandler.h"
#include "dialogs/devices/MediaTypeGroups.h"
#include "ui/kit/CustomDialog.h"

#include <QPixmap>

class Button;
class QComboBox;
class QLabel;

class CamPropertiesWindow : public CustomDialog {
    Q_OBJECT
public:
    explicit CamPropertiesWindow(QWidget* parent = nullptr);
    ~CamPropertiesWindow() override;

    void setMediaTypes(const std::vector<MediaTypePtr>& types, const MediaTypePtr& current);
    MediaTypePtr selectedMediaType() const { return m_groups.selected(); }
    // The rate the quality asks of the camera (0: none). While the chosen type runs at another
    // rate, a line under the combos says what rate the camera gives.
    void setWantedFrameRate(double fps);
    QLabel* rateNote() const { return m_rateNote; }

    QSize sizeHint() const override { return m_background.size(); }
    QRect dragArea() const override { return QRect(25, 0, width() - 50, 65); }

    QComboBox* sizeCombo() const { return m_sizes; }
    QComboBox* colorSpaceCombo() const { return m_colorSpaces; }
    Button* saveButton() const { return m_save; }
    Button* cancelButton() const { return m_cancel; }
    Button* closeButton() const { return m_close; }

public slots:
    void comboVideoFormatChanged(int index);
    void comboMediaTypeChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onCloseClicked();
    void onSaveClicked();
    void onCancelClicked();
    void updateRateNote();

    QPixmap m_background;
    MediaTypeGroups m_groups;
    Button* m_close = nullptr;
    Button* m_save = nullptr;
    Button* m_cancel = nullptr;
    QComboBox* m_sizes = nullptr;
    QComboBox* m_colorSpaces = nullptr;
    QLabel* m_rateNote = nullptr;
    double m_wantedFps = 0.0;
    EventHandler<CamPropertiesWindow> m_closeHandler{this, &CamPropertiesWindow::onCloseClicked};
    EventHandler<CamPropertiesWindow> m_saveHandler{this, &CamPropertiesWindow::onSaveClicked};
    EventHandler<CamPropertiesWindow> m_cancelHandler{this, &CamPropertiesWindow::onCancelClicked};
};
