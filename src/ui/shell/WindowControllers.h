#pragma once
// The window controllers of the UI hub whose windows join them with the windows themselves.
// Each is its own class so that commands reach it by its place in the hub and its log name.
#include "ui/shell/WindowController.h"

#define STREVIX_WINDOW_CONTROLLER(NAME)                                                     \
    class NAME : public WindowController {                                                  \
    public:                                                                                 \
        NAME(CommandTarget* parent, const char* name) : WindowController(parent, name) {}   \
    };

STREVIX_WINDOW_CONTROLLER(LoginCommander)                 // login window
STREVIX_WINDOW_CONTROLLER(SettingsCommander)              // preferences
STREVIX_WINDOW_CONTROLLER(MainDialogCommander)            // main panel and wait box
STREVIX_WINDOW_CONTROLLER(UpdateBoxCommander)             // update notice
STREVIX_WINDOW_CONTROLLER(CroppingBoxCommander)           // cropping box
STREVIX_WINDOW_CONTROLLER(DeviceConfigWndCommander)       // device configuration
STREVIX_WINDOW_CONTROLLER(AudioMixerCommander)            // audio mixer
STREVIX_WINDOW_CONTROLLER(ColorCorrectionWindowCommander) // colour correction
STREVIX_WINDOW_CONTROLLER(BroadcastDialogCommander)       // control bar, own-window preview, capture-area frame
STREVIX_WINDOW_CONTROLLER(AboutDialogCommander)           // about box
STREVIX_WINDOW_CONTROLLER(SaveRecordingWindowCommander)   // save recording

#undef STREVIX_WINDOW_CONTROLLER
