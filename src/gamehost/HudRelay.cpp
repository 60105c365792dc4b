#include "gamehost/HudRelay.h"

#include "core/Log.h"
#include "gamehost/AgentSettings.h"
#include "ludocap/core/HudTexts.h"
#include "ludocap/core/Utf8.h"
#include "platform/ludolink/Ludolink.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTime>
#include <QTimerEvent>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <memory>
#include <pugixml.hpp>
#include <sstream>

HudRelay::~HudRelay() = default;

HudRelay::HudRelay(Seams seams) : m_seams(std::move(seams))
{
    if (!m_seams.clockText)
        m_seams.clockText = [] { return QTime::currentTime().toString("HH:mm").toStdString(); };
}

void HudRelay::initLudolink(const GameCaptureValues& values)
{
    if (!values.ludolink)
        return;
    if (LulkCreateServer(values.ludolinkThread ? 0 : 1))
        log("GameCaptureCommander::InitLudolink created");
    else
        log("GameCaptureCommander::InitLudolink not created");
}

void HudRelay::destroyLudolink(const GameCaptureValues& values)
{
    if (values.ludolink)
        LulkDestroy();
    watchHeldRecords();
}

std::string HudRelay::boundedText(const std::string& text)
{
    return text.substr(0, ludocap::utf8CutLength(text, kMaxText));
}

bool HudRelay::writeLudolinkMessage(int type, const std::string& text)
{
    if (!LulkIsInit())
        return false;
    auto record = std::make_unique<LulkMessage>();
    LulkMessage* pointer = record.get();
    LulkSetMessage(&pointer, boundedText(text).c_str(), type);
    const bool ok = LulkGetConnectedStatus() ? LulkWrite(record.get()) != 0 : true;
    if (!ok)
        log("LudolinkWriteMessage " + text + " FAILED");
    watchHeldRecords();
    return ok;
}

bool HudRelay::waitingToFlush() const
{
    return m_heldRecords && m_heldRecords->isEnabled();
}

void HudRelay::watchHeldRecords()
{
    // A burst can fill the game's end: what is held goes out when the end has room again, not
    // only at the next write (which may never come).
    const int fd = LulkIsInit() ? LulkHeldRecordsHandle() : -1;
    if (m_heldRecords && m_heldRecords->socket() == fd) {
        m_heldRecords->setEnabled(true);
        return;
    }
    if (m_heldRecords) {
        // This may run from the notifier's own signal: the event loop deletes it.
        m_heldRecords->setEnabled(false);
        m_heldRecords.release()->deleteLater();
    }
    if (fd < 0)
        return;
    m_heldRecords = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    QObject::connect(m_heldRecords.get(), &QSocketNotifier::activated, m_heldRecords.get(), [this] {
        LulkFlush();
        watchHeldRecords();
    });
}

namespace {

// The HUD's own words as the catalogue holds them, in the order of their ids.
constexpr const char* kHudWords[ludocap::HudTextCount] = {
    QT_TRANSLATE_NOOP("GameHud", "Waiting for user input"),
    QT_TRANSLATE_NOOP("GameHud", "CPU ABOVE 80%"),
    QT_TRANSLATE_NOOP("GameHud", "TRY CLOSING OTHER APPS"),
    QT_TRANSLATE_NOOP("GameHud", "OR STOP AND LOWER QUALITY"),
    QT_TRANSLATE_NOOP("GameHud", "INTERNET TOO SLOW FOR QUALITY"),
    QT_TRANSLATE_NOOP("GameHud", "AVOID SHARED CONNECTIONS"),
    QT_TRANSLATE_NOOP("GameHud", "LOST INTERNET CONNECTION"),
    QT_TRANSLATE_NOOP("GameHud", "ATTEMPTING TO RECONNECT"),
    QT_TRANSLATE_NOOP("GameHud", "LOCAL MP4 STILL RECORDING"),
    QT_TRANSLATE_NOOP("GameHud", "PERFECT STREAMING"),
    QT_TRANSLATE_NOOP("GameHud", "Kbps"),
    QT_TRANSLATE_NOOP("GameHud", "FPS"),
    QT_TRANSLATE_NOOP("GameHud", "CPU %"),
    QT_TRANSLATE_NOOP("GameHud", "MAIN CONTROLS"),
    QT_TRANSLATE_NOOP("GameHud", "CAMERA MODES"),
    QT_TRANSLATE_NOOP("GameHud", "Recent Chat Messages"),
    QT_TRANSLATE_NOOP("GameHud", "Status message"),
    QT_TRANSLATE_NOOP("GameHud", "Error"),
    QT_TRANSLATE_NOOP("GameHud", "START: "),
    QT_TRANSLATE_NOOP("GameHud", "STOP: "),
    QT_TRANSLATE_NOOP("GameHud", "HIDE HUD: "),
    QT_TRANSLATE_NOOP("GameHud", "SWITCH HUD: "),
    QT_TRANSLATE_NOOP("GameHud", "CAM-ONLY: "),
    QT_TRANSLATE_NOOP("GameHud", "GAME-ONLY: "),
    QT_TRANSLATE_NOOP("GameHud", "2D MIX: "),
    QT_TRANSLATE_NOOP("GameHud", "3D MIX: "),
    QT_TRANSLATE_NOOP("GameHud", "Start: "),
    QT_TRANSLATE_NOOP("GameHud", "Show HUD: "),
    QT_TRANSLATE_NOOP("GameHud", "Stopping"),
    QT_TRANSLATE_NOOP("GameHud", "Start"),
    QT_TRANSLATE_NOOP("GameHud", "Stop"),
    QT_TRANSLATE_NOOP("GameHud", "Hide HUD"),
    QT_TRANSLATE_NOOP("GameHud", "Switch HUD"),
    QT_TRANSLATE_NOOP("GameHud", "Interactive"),
    QT_TRANSLATE_NOOP("GameHud", "Cam-only"),
    QT_TRANSLATE_NOOP("GameHud", "Game-only"),
    QT_TRANSLATE_NOOP("GameHud", "2D Mix"),
    QT_TRANSLATE_NOOP("GameHud", "3D Mix"),
};

constexpr bool sameAsTheHuds()
{
    for (int id = 0; id < ludocap::HudTextCount; ++id)
        if (std::string_view(kHudWords[id]) != ludocap::kHudTextEnglish[id])
            return false;
    return true;
}
static_assert(sameAsTheHuds(), "a HUD text is looked up under another English text than the HUD shows");

// The colour of the markup as the HUD reads it: "#rrggbb" or "rrggbb" become "ffrrggbb";
// anything else is no colour.
std::string hudColour(const std::string& colour)
{
    const std::string digits = !colour.empty() && colour[0] == '#' ? colour.substr(1) : colour;
    if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return {};
    return "ff" + digits;
}

std::string printChatXml(const std::string& user, const std::string& time, const std::string& words,
                         const std::string& colour, bool bold, bool italic, bool underline)
{
    // Every outside text goes in as a text node: no markup of the line's own survives.
    pugi::xml_document doc;
    pugi::xml_node message = doc.append_child("message");
    message.append_child("user").append_child(pugi::node_pcdata).set_value(user.c_str());
    message.append_child("time").append_child(pugi::node_pcdata).set_value(time.c_str());
    pugi::xml_node font = message.append_child("font");
    font.append_child(pugi::node_pcdata).set_value(words.c_str());
    if (!colour.empty())
        font.append_attribute("color") = colour.c_str();
    font.append_attribute("bold") = bold ? "true" : "false";
    font.append_attribute("italic") = italic ? "true" : "false";
    font.append_attribute("underline") = underline ? "true" : "false";
    std::ostringstream printed;
    message.print(printed, "\t");
    return printed.str();
}

} // namespace

bool HudRelay::chatLineToXml(const std::string& text, const std::string& time, std::string& out)
{
    try {
        const std::size_t markup = text.find('<');
        if (markup == std::string::npos)
            return false;
        const std::string source = "<message>" + text.substr(markup) + "</message>";
        pugi::xml_document doc;
        if (!doc.load_buffer(source.data(), source.size()))
            return false;
        pugi::xml_node message = doc.first_child();
        if (!message || std::string(message.name()) != "message")
            return false;
        // The wrappers nest in this order only: b, then i, then u, then the font element.
        pugi::xml_node b = message.child("b");
        pugi::xml_node i = (b ? b : message).child("i");
        pugi::xml_node innermost = i ? i : (b ? b : message);
        pugi::xml_node u = innermost.child("u");
        if (u)
            innermost = u;
        pugi::xml_node font = innermost.child("font");
        if (!font)
            return false;
        const std::string user = text.substr(0, markup);
        std::string words = font.first_child().value();
        const std::string colour = hudColour(font.attribute("color").value());
        // The line must fit one channel record: a long text is cut, at a character boundary.
        for (int tries = 0; tries < 8; ++tries) {
            out = printChatXml(user, time, words, colour, b, i, u);
            if (out.size() <= kMaxText)
                return true;
            const std::size_t keep = words.size() > out.size() - kMaxText ? words.size() - (out.size() - kMaxText) : 0;
            words.resize(ludocap::utf8CutLength(words, keep));
        }
        return false;
    } catch (...) { // catch-all: chat-markup
        return false;
    }
}

std::string HudRelay::typedText(const std::string& escaped)
{
    const std::string source = "<t>" + escaped + "</t>";
    pugi::xml_document doc;
    // Entities resolved, every blank kept, nothing else of XML read.
    if (!doc.load_buffer(source.data(), source.size(), pugi::parse_escapes | pugi::parse_ws_pcdata))
        return escaped;
    const pugi::xml_node text = doc.first_child().first_child();
    if (!text)
        return std::string();
    if (text.type() != pugi::node_pcdata || text.next_sibling())
        return escaped;
    return text.value();
}

std::optional<int> HudRelay::broadcastStatusCode(BroadcastStatus kind, int step, bool saveToFile)
{
    auto fromRemainder = [](int remainder, int first) { return remainder < 0 ? 0 : first + remainder; };
    switch (kind) {
    case BroadcastStatus::Perfect:
        return 10;
    case BroadcastStatus::Bandwidth:
        return fromRemainder(step % 3, 4);
    case BroadcastStatus::Processor:
        return fromRemainder(step % 3, 1);
    case BroadcastStatus::Connection:
        return fromRemainder(step % (saveToFile ? 3 : 2), 7);
    default:
        return std::nullopt;
    }
}

void HudRelay::statusLine(const QString& text)
{
    if (LulkIsInit())
        writeLudolinkMessage(LulkStatusProgress, text.toStdString());
}

void HudRelay::clearStatusLine()
{
    if (LulkIsInit())
        writeLudolinkMessage(LulkStatusFinish, std::string());
}

void HudRelay::numbers(double firstValue, int bitrate)
{
    // The writer tests for the server itself; NaN compares false and sends nothing.
    if (firstValue >= 0) {
        char text[20];
        std::snprintf(text, sizeof text, "%i", static_cast<int>(std::trunc(std::min(firstValue, 2147483647.0))));
        writeLudolinkMessage(LulkRecordNumber, text);
    }
    if (bitrate >= 0)
        writeLudolinkMessage(LulkRate, std::to_string(bitrate));
}

void HudRelay::timer(int value)
{
    if (LulkIsInit())
        writeLudolinkMessage(LulkTimer, std::to_string(value));
}

void HudRelay::broadcastStatus(BroadcastStatus kind, int step, bool saveToFile)
{
    const std::optional<int> code = broadcastStatusCode(kind, step, saveToFile);
    if (code && LulkIsInit())
        writeLudolinkMessage(LulkWarningCode, std::to_string(*code));
}

void HudRelay::keep(std::deque<std::string>& history, const std::string& line)
{
    history.push_back(line);
    while (history.size() > kHistoryLines)
        history.pop_front();
}

void HudRelay::chatLine(const std::string& text)
{
    log("GameCaptureCommander new chat message: " + text);
    std::string xml;
    if (!chatLineToXml(text, m_seams.clockText(), xml)) {
        log("GameCaptureCommander wrong chat message: " + text);
        return;
    }
    keep(m_chatHistory, xml);
    if (LulkIsInit()) {
        log("GameCaptureCommander new formatted chat message: " + xml);
        writeLudolinkMessage(LulkChatLine, m_chatHistory.back());
    }
}

void HudRelay::twitterLine(const std::string& text)
{
    log("GameCaptureCommander new twitter message: " + text);
    keep(m_twitterHistory, text);
    if (LulkIsInit())
        writeLudolinkMessage(LulkTwitterLine, m_twitterHistory.back());
}

void HudRelay::replay(const std::deque<std::string>& history, int type)
{
    if (!LulkIsInit())
        return;
    for (const std::string& line : history) {
        if (line.empty())
            break;
        writeLudolinkMessage(type, line);
    }
}

std::vector<std::pair<ludocap::HudTextId, std::string>> HudRelay::translatedHudTexts()
{
    std::vector<std::pair<ludocap::HudTextId, std::string>> texts;
    for (int id = 0; id < ludocap::HudTextCount; ++id) {
        const QString translated = QCoreApplication::translate("GameHud", kHudWords[id]);
        if (translated != QLatin1String(kHudWords[id]))
            texts.emplace_back(static_cast<ludocap::HudTextId>(id), translated.toStdString());
    }
    return texts;
}

void HudRelay::hudTexts()
{
    if (!LulkIsInit())
        return;
    // In English the HUD has its words already.
    for (const auto& [id, text] : translatedHudTexts())
        writeLudolinkMessage(LulkHudText, ludocap::encodeHudText(id, text, kMaxText));
}

void HudRelay::replayChat()
{
    replay(m_chatHistory, LulkChatLine);
}

void HudRelay::replayTwitter()
{
    replay(m_twitterHistory, LulkTwitterLine);
}

void HudRelay::channelName(bool clear, bool gameMode, const std::string& channel)
{
    if (clear) {
        if (LulkIsInit())
            writeLudolinkMessage(LulkClearChat, "clear chat");
        m_chatHistory.clear();
    }
    if (gameMode && LulkIsInit())
        writeLudolinkMessage(LulkChannelName, channel);
}

void GameErrorMessageTimer::start(int ms)
{
    stop();
    m_timerId = startTimer(ms);
}

void GameErrorMessageTimer::stop()
{
    if (m_timerId != 0)
        killTimer(m_timerId);
    m_timerId = 0;
}

void GameErrorMessageTimer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId || m_timerId == 0)
        return;
    stop();
    if (m_expired)
        m_expired();
}
