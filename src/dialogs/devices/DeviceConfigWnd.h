#pragma once
// The configuration dialog of a capture card: the video inputs and the audio inputs in two
// scrolling columns of rows, a live preview of the chosen video input and two level meters.
// Every choice goes to the device at once through its CaptureManager and configurator; the
// window keeps no settings. Only showFrame is called off the GUI thread.
#include "ui/kit/CustomDialog.h"

#include <QPixmap>

#include <memory>
#include <vector>

class Button;
class CaptureDevConfiguratorBase;
class CaptureManager;
class DeviceConfInputItemWidget;
class Label;
class PreviewWindow;
class QScrollArea;
class UvMeter;

// The contents of one input column: its background, stretched to the rows it holds.
class DeviceConfScrollWidgetContents : public QWidget {
    Q_OBJECT
public:
    DeviceConfScrollWidgetContents();
    void setBackground(const QString& path, int minimumHeight);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_background;
};

class DeviceConfigWnd : public CustomDialog {
    Q_OBJECT
public:
    static constexpr int kRowPitch = 81; // rows of 83 overlap by 2

    explicit DeviceConfigWnd(QWidget* parent = nullptr);
    ~DeviceConfigWnd() override;

    void setCaptureDevice(const std::shared_ptr<CaptureManager>& manager);
    void UpdateVideoInputList();
    void UpdateAudioInputList();
    // The preview's place for a frame size, inside the 84 x 64 frame at (255, 72).
    static QRect previewRect(int width, int height);
    void fitPreview(int width, int height);
    // Any thread: hands the pixels to the preview.
    void showFrame(const uchar* bits, int width, int height, int bitsPerPixel, bool bottomUp, bool opaque, int scaling);

    QSize sizeHint() const override { return m_background.size(); }
    QRect dragArea() const override { return QRect(25, 0, width() - 50, 60); }

    Button* closeButton() const { return m_close; }
    Button* cancelButton() const { return m_cancel; }
    Button* finishButton() const { return m_finish; }
    PreviewWindow* preview() const { return m_preview; }
    UvMeter* leftMeter() const { return m_leftMeter; }
    UvMeter* rightMeter() const { return m_rightMeter; }
    const std::vector<DeviceConfInputItemWidget*>& videoRows() const { return m_videoRows; }
    const std::vector<DeviceConfInputItemWidget*>& audioRows() const { return m_audioRows; }
    QString title() const;
    QString videoName() const;
    QString audioName() const;
    QWidget* videoContents() const { return m_videoContents; }

public slots:
    void videoInputChecked(DeviceConfInputItemWidget* row);
    void audioInputChecked(DeviceConfInputItemWidget* row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildBackground();
    QScrollArea* createInputArea(int x, DeviceConfScrollWidgetContents*& contents);
    void createControls();
    DeviceConfInputItemWidget* addRow(bool audio, const struct CaptureInputInfo& input, bool selected);
    void clearRows(bool audio);
    void deselectOthers(const std::vector<DeviceConfInputItemWidget*>& rows, DeviceConfInputItemWidget* keep);
    bool lockedDevice() const;

    QPixmap m_background;
    std::shared_ptr<CaptureManager> m_manager;
    std::shared_ptr<CaptureDevConfiguratorBase> m_configurator;
    std::vector<DeviceConfInputItemWidget*> m_videoRows, m_audioRows;
    int m_videoOffset = 0, m_audioOffset = 0;
    QScrollArea* m_videoArea = nullptr;
    QScrollArea* m_audioArea = nullptr;
    DeviceConfScrollWidgetContents* m_videoContents = nullptr;
    DeviceConfScrollWidgetContents* m_audioContents = nullptr;
    Label* m_title = nullptr;
    Label* m_videoName = nullptr;
    Label* m_audioName = nullptr;
    Button* m_close = nullptr;
    Button* m_cancel = nullptr;
    Button* m_finish = nullptr;
    Label* m_leftMeterBack = nullptr;
    Label* m_rightMeterBack = nullptr;
    UvMeter* m_leftMeter = nullptr;
    UvMeter* m_rightMeter = nullptr;
    PreviewWindow* m_preview = nullptr;
};
