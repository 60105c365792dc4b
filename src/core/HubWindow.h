#pragma once
// The windows the UI hub knows, as the bits of its window mask. Not every command touches
// every window: ShowWindowsCmd shows the windows its mask names and hides the others among the
// seven it drives, GetVisibleWindowsCmd reports nine, and repainting covers them all; the lists
// are in src/ui/shell/UICommander.cpp (kShowOrder, kReported, kRepaintOrder).
#include "core/Flags.h"

enum class HubWindow : int {
    WaitBox = 1,
    Login = 2,
    Main = 4,
    ControlBar = 8,
    Preferences = 16,
    CaptureFrame = 32,
    OwnPreview = 64,
    PlainMessageBox = 128,
    UpdateNotice = 256,
    QualityPopup = 512,
    MemoryPopup = 1024,
    CroppingBox = 1 << 11,
    DeviceConfig = 1 << 12,
    AudioMixer = 1 << 13,
    ColourCorrection = 1 << 14,
    SaveRecording = 1 << 15,
};

// A window mask: the windows of ShowWindowsCmd and GetVisibleWindowsCmd.
using HubWindows = Flags<HubWindow>;
STREVIX_FLAG_ENUM(HubWindow)

// The user-interface controllers that announce themselves to the test register (TestCmd).
enum class UiController : int {
    None = 0,
    MainWindow = 1,
    Preferences = 2,
    ControlBar = 3,
};
