#pragma once
// The studio's feed of the in-game HUD over the channel library: status lines, numbers, the
// broadcast timer and status code, the channel name, and the chat and Twitter lines with the
// two short histories a newly hooked game catches up from. Every relay is skipped while the
// channel server does not exist; a message for a game not connected counts as sent.
#include "core/BroadcastCodes.h"
#include "ludocap/core/HudTexts.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QSocketNotifier;
struct GameCaptureValues;

class HudRelay {
public:
    static constexpr std::size_t kHistoryLines = 20;
    // The most text one channel record carries (its text field, less the NUL).
    static constexpr std::size_t kMaxText = 4003;

    struct Seams {
        // The local time of a chat line, "HH:mm" (default: the clock).
        std::function<std::string()> clockText;
    };

    explicit HudRelay(Seams seams = {});
    ~HudRelay();
    HudRelay(const HudRelay&) = delete;
    HudRelay& operator=(const HudRelay&) = delete;

    // Creates the channel server when the settings ask for it (entering game mode).
    void initLudolink(const GameCaptureValues& values);
    // Closes it when the settings had it (leaving game mode).
    void destroyLudolink(const GameCaptureValues& values);
    // A text cut to fit one record, never inside a character.
    static std::string boundedText(const std::string& text);
    // One message; false when no server exists or the write failed (logged).
    bool writeLudolinkMessage(int type, const std::string& text);

    // A chat line "user<markup>" as the HUD's XML: message(user, time, font with its colour
    // and style), every text a text node, at most kMaxText bytes. False for a line without
    // markup or without a well-formed font element.
    static bool chatLineToXml(const std::string& text, const std::string& time, std::string& out);
    // A line typed in the HUD as the player typed it: the agent sends it XML-escaped (the HUD's
    // echo puts it inside markup as it came; the channel's page gets it as typed). A text that
    // is not escaped text (markup of its own, a stray "&") comes back as it came.
    static std::string typedText(const std::string& escaped);
    // The HUD status code of a broadcast status (kind, step); none for an unknown kind.
    static std::optional<int> broadcastStatusCode(BroadcastStatus kind, int step, bool saveToFile);

    void statusLine(const QString& text);
    void clearStatusLine();
    void numbers(double firstValue, int bitrate);
    void timer(int value);
    void broadcastStatus(BroadcastStatus kind, int step, bool saveToFile);
    void chatLine(const std::string& text);
    void twitterLine(const std::string& text);
    // The HUD's own words that the user's language has other than English, and their relay
    // (a newly hooked game asks for them with its chat history).
    static std::vector<std::pair<ludocap::HudTextId, std::string>> translatedHudTexts();
    void hudTexts();
    void replayChat();
    void replayTwitter();
    // The user picked another channel (clear) or the game asked for the name.
    void channelName(bool clear, bool gameMode, const std::string& channel);

    const std::deque<std::string>& chatHistory() const { return m_chatHistory; }
    const std::deque<std::string>& twitterHistory() const { return m_twitterHistory; }
    // Records the game's end had no room for wait to be sent as soon as it has (on this thread's
    // event loop).
    bool waitingToFlush() const;
    // Follows the channel's held records after the channel changed (a write, a game dropped).
    void watchHeldRecords();

private:
    static void keep(std::deque<std::string>& history, const std::string& line);
    void replay(const std::deque<std::string>& history, int type);

    Seams m_seams;
    std::deque<std::string> m_chatHistory;
    std::deque<std::string> m_twitterHistory;
    std::unique_ptr<QSocketNotifier> m_heldRecords;
};

// Keeps an error line on the HUD for a while: each start restarts it; when it runs out, the
// expiry handler runs once.
class GameErrorMessageTimer : public QObject {
public:
    explicit GameErrorMessageTimer(std::function<void()> expired) : m_expired(std::move(expired)) {}
    ~GameErrorMessageTimer() override { stop(); }
    void start(int ms);
    void stop();
    bool isRunning() const { return m_timerId != 0; }
    int timerId() const { return m_timerId; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::function<void()> m_expired;
    int m_timerId = 0;
};
