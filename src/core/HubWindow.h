#pragma once
// The windows the UI hub knows, as the bits of its window mask. Not every command touches
// every window: ShowWindowsCmd shows the windows its mask names and hides the others among the
// seven it drives, GetVisibleWindowsCmd reports nine, and repainting covers them all; the lists
// are in src/ui/shell/UICommander.cpp (kShowOrder, kReported, kRepaintOrder).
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
