#pragma once
// The HUD's pictures, drawn once by the agent itself when first asked for: 41 rows, each with
// its texture size, content size and pixels. Widgets keep pointers to the rows; nothing frees
// or changes them.
#include "ludocap/hud/KRWidget.h"

enum HudImageIndex : int {
    HudLogoPanel = 0,
    HudHeaderPanel = 1,
    HudSmallRedDot = 2,
    HudSmallGreenDot = 3,
    HudStatsBox = 4,
    HudWarningPanel = 5,
    HudGreenUpButton = 6,
    HudRedUpButton = 7,
    HudSmallLogoPanel = 8,
    HudSmallLivePanel = 9,
    HudSmallWarning = 10,
    HudBlackPanel = 11,
    HudInputBox = 12,
    HudChatCaption = 13,
    HudChatButton = 14,
    HudHotKeysTab = 15,
    HudTwitterTab = 16,
    HudCursor = 17,
    HudGreenDot = 18,
    HudRedDot = 19,
    HudEditBox = 20,
    HudCaret = 21,
    HudHotKeysCaption = 22,
    HudChatTab = 23,
    HudMainControlsCaption = 24,
    HudCameraModesCaption = 25,
    HudTwitterTab2 = 26,
    HudSeparator = 27,
    HudChatPanel = 28,
    HudSmallStatsBox = 29,
    HudScreenshotButton = 30,
    HudTwitterCaption = 31,
    HudTweetButton = 32,
    HudDarkBar = 33,
    HudChatTab2 = 34,
    HudHotKeysTab2 = 35,
    HudYellowInfo = 36,
    HudGreenInfo = 37,
    HudRedCross = 38,
    HudGreenCheck = 39,
    HudYellowWarning = 40,
    HudImageCount = 41,
};

const KRImage& HudImage(int index);
