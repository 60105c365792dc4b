#pragma once

// The commands of the catalogue (core/CommandCatalogue.def) that exactly one commander of the
// studio's tree handles, as the commanders' own lists (core/CommandHandlers.h) declare it. A
// command stays off this list while a commander without such a list still reads it, and a
// second commander that starts to handle one of them takes it off.

#include "core/CommandHandlers.h"
#include "core/Commands.h"

using SingleRecipientCommands = CommandList<
    // the root's state machine
    StartBroadcastRequestCmd, BroadcastErrorNotifyCmd,
    // the UI hub and its message boxes and suggestions
    ShowBroadcastingUiCmd, ShowWindowsCmd, StartRepaintTimerCmd, StopRepaintTimerCmd, GetVisibleWindowsCmd,
    MessageBoxCmd, MessageCheckBoxCmd, MemorySuggestionCmd,
    // reconnection and updates
    ReconnectCmd, ResetReconnectCmd, GetReconnectCountCmd, StartUpdateCmd,
    // the encoder
    TryToApplyVideoSettingsCmd, SetEncoderProfileCmd,
    // the sound grabber
    CreateAudioDeviceCmd, DeleteAudioDeviceCmd, SetVolAudioDeviceCmd, SetMonoAudioDeviceCmd, UpdateMasterVolAudioCmd,
    GetAllAudioDevicesCmd, GetAllAudioDeviceCountCmd, GetAudioDeviceListCmd, SaveAudioMixerDevicesCmd,
    AudioRecordingCaptureManagerEnableCheckCmd, AudioGrabberStartForSettingCmd, AudioGrabberStopForSettingCmd,
    AudioDevicesChangedCmd,
    // game capture and its HUD
    ChangeTwitterStatusCmd, UpdateGameCaptureSettingsCmd, GameServiceMessageFinishCmd, GameReadyCmd,
    HotKeyWidgetIdCmd, EnableGameModeCmd, DisableGameModeCmd, TestDirectXCmd, ChangeMinimizeStateCmd,
    GameTimerEventCmd, AttachToWebviewCmd, SendChannelNameToGameCmd, SendChatHistoryToGameCmd,
    SendTwitterHistoryToGameCmd, GameServiceMessageCmd, GameErrorMessageCmd, GameDisableRecordStatusCmd,
    GameSwitchHudTabCmd, GameInteractiveModeCmd, ChatMessageCmd, TwitterMessageCmd, GameHookedProcessCmd,
    GameChangeHUDPositionCmd>;
