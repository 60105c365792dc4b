#pragma once
// The HUD's own words (status texts, titles, labels), which the studio gives in the user's
// language over the channel: one record a text, "<id>:<text>" in UTF-8. Ids are only ever added
// at the end: a game's agent and the studio may come from different builds. The HUD shows the
// English text of an id until the studio has given another; a record that names no id, or
// carries no text, changes nothing.
#include <array>
#include <string>
#include <string_view>

namespace ludocap {

enum HudTextId : int {
    HudTextWaiting = 0,
    HudTextCpuAbove80,
    HudTextTryClosingApps,
    HudTextStopAndLowerQuality,
    HudTextInternetTooSlow,
    HudTextAvoidSharedConnections,
    HudTextLostConnection,
    HudTextReconnecting,
    HudTextMp4StillRecording,
    HudTextPerfectStreaming,
    HudTextKbps,
    HudTextFps,
    HudTextCpuPercent,
    HudTextMainControls,
    HudTextCameraModes,
    HudTextRecentChat,
    HudTextStatusMessage,
    HudTextError,
    HudTextStartKey,
    HudTextStopKey,
    HudTextHideHudKey,
    HudTextSwitchHudKey,
    HudTextCamOnlyKey,
    HudTextGameOnlyKey,
    HudText2DMixKey,
    HudText3DMixKey,
    HudTextStartLabel,
    HudTextShowHudLabel,
    HudTextStopping,
    // The interactive panel's hot-key page.
    HudTextStartCaption,
    HudTextStopCaption,
    HudTextHideHudCaption,
    HudTextSwitchHudCaption,
    HudTextInteractiveCaption,
    HudTextCamOnlyCaption,
    HudTextGameOnlyCaption,
    HudText2DMixCaption,
    HudText3DMixCaption,
    HudTextCount,
};

// The English text of each id, in the order of HudTextId.
inline constexpr const char* kHudTextEnglish[HudTextCount] = {
    "Waiting for user input",
    "CPU ABOVE 80%",
    "TRY CLOSING OTHER APPS",
    "OR STOP AND LOWER QUALITY",
    "INTERNET TOO SLOW FOR QUALITY",
    "AVOID SHARED CONNECTIONS",
    "LOST INTERNET CONNECTION",
    "ATTEMPTING TO RECONNECT",
    "LOCAL MP4 STILL RECORDING",
    "PERFECT STREAMING",
    "Kbps",
    "FPS",
    "CPU %",
    "MAIN CONTROLS",
    "CAMERA MODES",
    "Recent Chat Messages",
    "Status message",
    "Error",
    "START: ",
    "STOP: ",
    "HIDE HUD: ",
    "SWITCH HUD: ",
    "CAM-ONLY: ",
    "GAME-ONLY: ",
    "2D MIX: ",
    "3D MIX: ",
    "Start: ",
    "Show HUD: ",
    "Stopping",
    "Start",
    "Stop",
    "Hide HUD",
    "Switch HUD",
    "Interactive",
    "Cam-only",
    "Game-only",
    "2D Mix",
    "3D Mix",
};

// One text as a channel record's text, cut to fit maxBytes at a character boundary.
std::string encodeHudText(HudTextId id, std::string_view text, std::size_t maxBytes);

// The texts the HUD shows, English until the studio gives its own.
class HudTexts {
public:
    HudTexts();
    const std::string& operator[](HudTextId id) const { return m_texts[id]; }
    // Takes a record's text; false (nothing changed) when it is not "<id>:<text>" with a known
    // id and a text that is not empty.
    bool apply(std::string_view record);
    // Counts the texts taken: what shows them is brought up to date when it changes.
    unsigned revision() const { return m_revision; }

private:
    std::array<std::string, HudTextCount> m_texts;
    unsigned m_revision = 0;
};

} // namespace ludocap
