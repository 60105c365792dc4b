#include "gamehost/HudRelay.h"

#include "core/Log.h"
#include "gamehost/AgentSettings.h"
#include "platform/ludolink/Ludolink.h"

#include <QTime>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <pugixml.hpp>
#include <sstream>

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
}

bool HudRelay::writeLudolinkMessage(int type, const std::string& text)
{
    if (!LulkIsInit())
        return false;
    auto record = std::make_unique<LulkMessage>();
    LulkMessage* pointer = record.get();
    LulkSetMessage(&pointer, text.c_str(), type);
    const bool ok = LulkGetConnectedStatus() ? LulkWrite(record.get()) != 0 : true;
    if (!ok)
        log("LudolinkWriteMessage " + text + " FAILED");
    return ok;
}

bool HudRelay::chatLineToXml(const std::string& text, const std::string& time, std::string& out)
{
    try {
        const std::size_t markup = text.find('<');
        if (markup == std::string::npos)
            return false;
        const std::string source = "<message><user>" + text.substr(0, markup) + "</user>" + text.substr(markup) +
                                   "<time>" + time + "</time></message>";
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
        const std::string words = font.first_child().value();
        std::string colour = font.attribute("color").value();
        if (!colour.empty())
            colour.replace(0, 1, "ff");
        const bool bold = b, italic = i, underline = u;
        pugi::xml_node outermost = b ? b : (i ? i : (u ? u : font));
        message.remove_child(outermost);
        pugi::xml_node styled = message.append_child("font");
        styled.append_child(pugi::node_pcdata).set_value(words.c_str());
        styled.append_attribute("color") = colour.c_str();
        styled.append_attribute("bold") = bold ? "true" : "false";
        styled.append_attribute("italic") = italic ? "true" : "false";
        styled.append_attribute("underline") = underline ? "true" : "false";
        std::ostringstream printed;
        message.print(printed, "\t");
        out = printed.str();
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<int> HudRelay::broadcastStatusCode(int kind, int step, bool saveToFile)
{
    auto fromRemainder = [](int remainder, int first) { return remainder < 0 ? 0 : first + remainder; };
    switch (kind) {
    case 0:
        return 10;
    case 1:
        return fromRemainder(step % 3, 4);
    case 2:
        return fromRemainder(step % 3, 1);
    case 3:
        return fromRemainder(step % (saveToFile ? 3 : 2), 7);
    default:
        return std::nullopt;
    }
}

void HudRelay::statusLine(const QString& text)
{
    if (LulkIsInit())
        writeLudolinkMessage(LulkStatusProgress, text.toLatin1().toStdString());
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

void HudRelay::broadcastStatus(int kind, int step, bool saveToFile)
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
