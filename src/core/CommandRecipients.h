#pragma once

// The commands of the catalogue (core/CommandCatalogue.def) that exactly one commander of the
// studio's tree handles, as the commanders' own lists (core/CommandHandlers.h) declare it, in the
// tree made from the program's shipped files (a publishing chain and an encoder per stream of the
// multi-stream levels) as in the one made without them. A commander that starts to handle one of
// them, or a chain that a new setting repeats, takes it off this list. The root of a tree sends
// these straight to their handler (CommandTarget::execCommand).

#include "core/CommandHandlers.h"
#include "core/Commands.h"

using SingleRecipientCommands = CommandList<
    // the root's state machine
    StartBroadcastRequestCmd, BroadcastErrorNotifyCmd,
    // the UI hub, its message boxes, windows and suggestions
    AboutCmd, ShowBroadcastingUiCmd, ShowWindowsCmd, PreviewCmd, StartRepaintTimerCmd, StopRepaintTimerCmd,
    MessageBoxCmd, MessageCheckBoxCmd, UpdateBoxCmd, CroppingBoxCmd, ShowColorCorrectionCmd, AudioMixerSetVolumeCmd,
    MinimizeButtonPressedCmd, LoginCmd, GetVisibleWindowsCmd, ShowDeviceConfigCmd, MemorySuggestionCmd,
    SaveRecordingWindowCmd,
    // the main panel: its questions, the wait box and the statistics
    ShowProgressCmd, ShowBackGroundProgressCmd, SetProgressMaxCmd, ShowInitializingProgressCmd, NotLoggedInChatCmd,
    TwitterStatusCmd, ShowMainDialogOnStop, GetHotKeysControllerCmd, GetGameModeCmd, GetCameraModeCmd,
    LoadWebViewCmd, ChannelsInfoCmd, ShowTrayIconCmd, UpdateQualityComboCmd,
    NotifyAudioVideoMuxerInternalQueueSizeCmd, NotifyAudioEncoderQueueSizeCmd, NotifyEffectFrameDropCmd,
    NotifyEffectQueueSizeCmd, GameHookedProcessInfoCmd, InteractiveMessageFromGameCmd, GetMainWindowCmd,
    DisplayDebugStatsCmd, NotifyAudioGrabberQueueSizeCmd, NotifyVideoBitrateCmd, NotifyAudioBitrateCmd,
    NotifyMemoryInfoCmd,
    // reconnection and updates
    ReconnectCmd, ResetReconnectCmd, StartUpdateCmd, GetReconnectCountCmd,
    // the sources hub and the camera
    CameraFirstFrameTimeCmd, EnableCaptureDeviceAudioCmd, DisableCaptureDeviceAudioCmd,
    SetCaptureDeviceAudioVolumeCmd, SetCaptureDeviceAudioMonoCmd, StartCameraPacketInMainThreadCmd,
    StopCameraPacketInMainThreadCmd, RestartAudioDevicesCmd, FindCameraSourceCommanderCmd,
    DeviceAsyncDetectNotifyCmd, GetSettingDeviceInfoCmd, SettingDeviceAudioPresentCmd, GetSettingDeviceFpsCmd,
    GetSettingDeviceResolutionCmd,
    // the sound grabber
    CreateAudioDeviceCmd, DeleteAudioDeviceCmd, SetVolAudioDeviceCmd, SetMonoAudioDeviceCmd,
    UpdateMasterVolAudioCmd, GetAllAudioDevicesCmd, GetAllAudioDeviceCountCmd, GetAudioDeviceListCmd,
    SaveAudioMixerDevicesCmd, AudioRecordingCaptureManagerEnableCheckCmd, AudioGrabberStartForSettingCmd,
    AudioGrabberStopForSettingCmd, AudioDevicesChangedCmd,
    // game capture and its HUD
    ChangeTwitterStatusCmd, UpdateGameCaptureSettingsCmd, GameServiceMessageFinishCmd, GameReadyCmd,
    HotKeyWidgetIdCmd, EnableGameModeCmd, DisableGameModeCmd, TestDirectXCmd, ChangeMinimizeStateCmd,
    GameTimerEventCmd, AttachToWebviewCmd, SendChannelNameToGameCmd, SendChatHistoryToGameCmd,
    SendTwitterHistoryToGameCmd, GameServiceMessageCmd, GameErrorMessageCmd, GameDisableRecordStatusCmd,
    GameSwitchHudTabCmd, GameInteractiveModeCmd, ChatMessageCmd, TwitterMessageCmd, GameHookedProcessCmd,
    GameChangeHUDPositionCmd,
    // the processing chain, the measures, the recordings and the test registry
    DisplayTextCmd, TestCmd, NotifyConnectionLostCmd, NotifyConnectionLostReconnectSuccessfullCmd,
    GetAverageBandWidthCmd, SendStatsCmd, ColorCorrectionSettingsCmd, LocalFileNameCmd, RenameLocalFileCmd>;
