#pragma once
// The windows the UI hub knows. The low eleven are the bits of the window mask that
// ShowWindowsCmd carries (it shows exactly the windows named and hides the others) and
// GetVisibleWindowsCmd reports; the rest are only repainted.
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
    AudioMixerWindowBit = 1 << 13,
    ColourCorrectionWindow = 1 << 14,
    SaveRecordingWindow = 1 << 15,
};
