#pragma once
// A window controller of the UI hub: a node of the commander tree that owns some of the
// studio's windows. It lets the hub reach them by the window they are, so the hub can show,
// hide, report and repaint them without knowing the controller's own classes.
#include "core/BroadcastCodes.h"
#include "core/CommandTarget.h"

#include <QPointer>
class QWidget;

#include <vector>

// The windows the hub knows. The low eleven are the bits of the window mask that
// ShowWindowsCmd carries and GetVisibleWindowsCmd reports; the rest are only repainted.
enum HubWindow : int {
    WaitBoxWindow = 1,
    LoginWindowBit = 2,
    MainWindowBit = 4,
    ControlBarWindow = 8,
    PreferencesWindow = 16,
    CaptureFrameWindow = 32,
    OwnPreviewWindow = 64,
    PlainMessageBoxWindow = 128,
    UpdateNoticeWindow = 256,
    QualityPopupWindow = 512,
    MemoryPopupWindow = 1024,
    CroppingBoxWindow = 1 << 11,
    DeviceConfigWindow = 1 << 12,
    AudioMixerWindow = 1 << 13,
    ColourCorrectionWindow = 1 << 14,
    SaveRecordingWindow = 1 << 15,
};

class WindowController : public CommandTarget {
public:
    WindowController(CommandTarget* parent, const char* name);
    // Takes no packets: no pin of a controller is connected.
    void ReceivePacket(Packet* packet, int inPin) override;

    // The controller's windows of one kind (the capture-area frame has several); windows that
    // were deleted drop out. Empty while the controller has none.
    std::vector<QWidget*> windows(HubWindow window) const;
    QWidget* firstWindow(HubWindow window) const;
    // Whether the window counts as visible; by default whether one of them is.
    virtual bool isWindowVisible(HubWindow window) const;

    // Steps of the controller around the hub's showing and hiding (filling a window's fields,
    // choosing its first tab, its tray-menu entries); none by default.
    virtual void beforeShow(HubWindow window);
    virtual void afterShow(HubWindow window, BroadcastState broadcastState);
    virtual void afterHide(HubWindow window, BroadcastState broadcastState);

    // A controller names its windows once it has made them; the hub never deletes them.
    void attachWindow(HubWindow window, QWidget* widget);
    void detachWindow(QWidget* widget);

private:
    struct Entry {
        HubWindow window;
        QPointer<QWidget> widget;
    };
    std::vector<Entry> m_windows;
};
