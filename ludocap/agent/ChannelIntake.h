#pragma once
// What the HUD shows of the studio's channel messages: the status line, the chat and Twitter
// lists, the channel name, the warning code, the rate and statistics texts and the broadcast
// stopwatch; and the road back, text typed in the HUD written to the studio's mailslots. One
// message is taken per frame, on the game's presenting thread.
#include "ludocap/core/HudTexts.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

struct LulkMessage;

namespace ludocap {

struct ChatEntry {
    std::string user;
    std::string text;
    std::string time;
    uint32_t colour = 0;
    bool bold = false;
    bool styled = false; // a second style flag, never set
    bool italic = false;
    int32_t height = 0;
};

struct TwitterEntry {
    std::string text;
    int32_t height = 1;
};

// A one-shot seven-second notice timer, armed once with its text.
class DelayedNotice {
public:
    ~DelayedNotice();
    void arm(const char* text);
    bool armed() const { return m_armed; }
    const std::string& text() const { return m_text; }

private:
    int m_timer = -1;
    bool m_armed = false;
    std::string m_text;
};

class ChannelIntake {
public:
    static constexpr std::size_t kMaxEntries = 20;
    static constexpr std::size_t kChannelNameSize = 100;
    static constexpr int kNoStatus = 13;
    // The service's web address the channel name is shown under (capital letters).
    static constexpr const char* kServiceAddress = "WWW.STREVIX.TV";
    static constexpr const char* kPipeNotice =
        "Cannot connect to Strevix. Please start Strevix first and run it and the game as the same user";

    ChannelIntake();
    ~ChannelIntake();
    ChannelIntake(const ChannelIntake&) = delete;
    ChannelIntake& operator=(const ChannelIntake&) = delete;

    // This frame's message: one read from the channel while it is enabled (the notice of its
    // own when the client cannot be made), else null.
    LulkMessage* poll();
    // Reads and drops what waits, then makes the client anew (a recording stopped).
    void drain();

    // The handlers; each ignores a message of another type and a null one.
    bool onChannelName(LulkMessage* message);
    // Returns whether the status panel is to be shown (1), hidden (0) or left (-1).
    int onStatusMessage(LulkMessage* message, bool recording);
    void updateRate(LulkMessage* message, bool recording);
    bool onWarningCode(LulkMessage* message);
    void updateStatistics(LulkMessage* message, bool recording, float frameRate);
    // measure gives the number of wrapped lines of a display line.
    bool onNewChatMessage(LulkMessage* message, const std::function<int(const std::string&)>& measure);
    bool onNewTwitterMessage(LulkMessage* message);
    // One of the HUD's own texts in the user's language.
    bool onHudText(LulkMessage* message);
    // The broadcast stopwatch: "0" starts it when not running, "1" stops it.
    void onStopwatch(LulkMessage* message, bool& running, const std::function<void(bool)>& startStop);

    static bool ParseChatLine(const char* text, ChatEntry& entry);
    static void EscapeXmlText(std::string& text);
    static void UnescapeXmlText(std::string& text);

    void ClearChatList() { m_chat.clear(); }
    void ClearTwitterList() { m_twitter.clear(); }
    // The studio asks for the channel name every frame until it has come.
    bool channelNameWanted() const { return m_channelName == kServiceAddress; }

    const std::deque<ChatEntry>& chat() const { return m_chat; }
    const std::deque<TwitterEntry>& twitter() const { return m_twitter; }
    // The lists the HUD draws; its list widgets keep each entry's wrapped height in it.
    std::deque<ChatEntry>& chatList() { return m_chat; }
    std::deque<TwitterEntry>& twitterList() { return m_twitter; }
    const std::string& channelName() const { return m_channelName; }
    const std::string& statusText() const { return m_statusText; }
    int statusCode() const { return m_statusCode; }
    bool statusShown() const { return m_statusShown; }
    int warningCode() const { return m_warningCode; }
    void resetWarningCode() { m_warningCode = 0; }
    const std::string& rateText() const { return m_rateText; }
    const std::string& statisticsText() const { return m_statisticsText; }
    const DelayedNotice& notice() const { return m_notice; }
    const HudTexts& texts() const { return m_texts; }

private:
    std::deque<ChatEntry> m_chat;
    std::deque<TwitterEntry> m_twitter;
    std::string m_channelName;
    std::string m_statusText;
    int m_statusCode = kNoStatus;
    bool m_statusShown = false;
    bool m_stoppingShown = false; // the status shown is the agent's own "Stopping"
    int m_warningCode = 0;
    std::string m_rateText;
    std::string m_statisticsText;
    std::string m_numberText;
    DelayedNotice m_notice;
    HudTexts m_texts;
    LulkMessage* m_own = nullptr;
};

// Writes text typed in the HUD to the studio's chat (twitter false) or Twitter mailslot and
// tells the studio; false when the mailslot is absent or the write failed.
bool sendTypedText(const std::string& text, bool twitter);

} // namespace ludocap
