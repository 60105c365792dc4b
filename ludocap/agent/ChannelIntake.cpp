#include "ludocap/agent/ChannelIntake.h"

#include "ludocap/core/AgentLog.h"
#include "ludocap/core/SharedObjects.h"
#include "ludocap/core/SharedSection.h"
#include "ludocap/core/Utf8.h"
#include "ludocap/core/WindowMessages.h"
#include "platform/ludolink/Ludolink.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace ludocap {

namespace {

bool hasText(LulkMessage* message, int type)
{
    return message && LulkGetType(message) == type && LulkGetMessage(message) != nullptr;
}

void replaceAll(std::string& text, const char* from, const char* to)
{
    const std::size_t fromLength = std::strlen(from), toLength = std::strlen(to);
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + toLength))
        text.replace(at, fromLength, to);
}

int clientFlag()
{
    return sg_Dll->GetLudolinkThread() ? 0 : 1;
}

template <class Entry>
void append(std::deque<Entry>& list, Entry&& entry)
{
    if (list.size() >= ChannelIntake::kMaxEntries)
        list.pop_front();
    list.push_back(std::move(entry));
}

} // namespace

DelayedNotice::~DelayedNotice()
{
    if (m_timer >= 0)
        ::close(m_timer);
}

void DelayedNotice::arm(const char* text)
{
    if (m_armed)
        return;
    if (m_timer < 0)
        m_timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_timer < 0)
        return;
    m_text = text;
    itimerspec due {};
    due.it_value.tv_sec = 7;
    m_armed = ::timerfd_settime(m_timer, 0, &due, nullptr) == 0;
}

ChannelIntake::ChannelIntake() : m_own(new LulkMessage {}) {}

ChannelIntake::~ChannelIntake()
{
    delete m_own;
}

LulkMessage* ChannelIntake::poll()
{
    if (!sg_Dll->GetLudolinkEnable())
        return nullptr;
    if (LulkCreateClient(clientFlag()))
        return LulkRead();
    if (sg_Dll->GetRecordStateView())
        return nullptr;
    sg_Dll->SetHUDVisible(true);
    m_notice.arm(kPipeNotice);
    LulkSetMessage(&m_own, m_notice.text().c_str(), LulkStatusLine);
    return m_own;
}

void ChannelIntake::drain()
{
    if (!sg_Dll->GetLudolinkEnable())
        return;
    while (LulkRead() != nullptr) {
    }
    m_warningCode = 0;
    LulkDestroy();
    LulkCreateClient(clientFlag());
}

bool ChannelIntake::onChannelName(LulkMessage* message)
{
    if (m_channelName.empty())
        m_channelName = kServiceAddress;
    if (!hasText(message, LulkChannelName))
        return false;
    std::string name = std::string(kServiceAddress) + "/";
    for (const char* c = LulkGetMessage(message); *c != '\0' && name.size() < kChannelNameSize; ++c)
        name += *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c; // UTF-8 bytes as they came
    name.resize(utf8CutLength(name, kChannelNameSize - 1));
    m_channelName = name;
    return true;
}

int ChannelIntake::onStatusMessage(LulkMessage* message, bool recording)
{
    const int type = message ? LulkGetType(message) : -1;
    const char* text = message ? LulkGetMessage(message) : nullptr;
    if (text && (type == LulkStatusLine || type == LulkStatusProgress)) {
        m_statusCode = type;
        m_statusShown = true;
        m_stoppingShown = false;
        m_statusText = text;
        return 1;
    }
    // The studio's clear, the agent recording again after its own "Stopping" (which it also
    // puts up when the studio's record view comes on a moment before its record start), or the
    // studio's broadcast over: its own "Stopping" is the agent's to take down once the studio
    // clears the record view, whether or not the studio's clear reaches it (a clear sent while
    // the agent's channel was being made again at its record stop is lost with that channel).
    if ((text && (type == LulkStatusClear || type == LulkStatusFinish)) ||
        (m_stoppingShown && (recording || !sg_Dll->GetRecordStateView()))) {
        m_statusCode = kNoStatus;
        m_statusShown = false;
        m_stoppingShown = false;
        m_statusText.clear();
        return 0;
    }
    // Between the agent's record stop and the studio's end of the broadcast.
    if (!m_statusShown && !recording && sg_Dll->GetRecordStateView()) {
        m_statusCode = LulkStatusProgress;
        m_statusShown = true;
        m_stoppingShown = true;
        m_statusText = m_texts[HudTextStopping];
        return 1;
    }
    return -1;
}

void ChannelIntake::updateRate(LulkMessage* message, bool recording)
{
    if (!recording) {
        m_rateText = "0";
        return;
    }
    if (hasText(message, LulkRate))
        m_rateText = LulkGetMessage(message);
    else if (m_rateText.empty())
        m_rateText = "0";
}

bool ChannelIntake::onWarningCode(LulkMessage* message)
{
    if (!hasText(message, LulkWarningCode))
        return false;
    const char* text = LulkGetMessage(message);
    const char* end = text + std::strlen(text);
    int32_t code = 0;
    const auto [stop, error] = std::from_chars(text, end, code);
    // A text that is not wholly a decimal number leaves the code as it was.
    if (error == std::errc() && stop == end && stop != text)
        m_warningCode = code;
    return true;
}

void ChannelIntake::updateStatistics(LulkMessage* message, bool recording, float frameRate)
{
    m_statisticsText = std::isfinite(frameRate) && std::fabs(frameRate) < 2e9f
                           ? std::to_string(static_cast<int>(frameRate))
                           : std::string("0");
    if (!recording) {
        m_numberText.clear();
        return;
    }
    if (hasText(message, LulkRecordNumber))
        m_numberText = LulkGetMessage(message);
    if (m_numberText.empty())
        m_numberText = "0";
    m_statisticsText += " / " + m_numberText;
}

bool ChannelIntake::ParseChatLine(const char* text, ChatEntry& entry)
{
    try {
        pugi::xml_document doc;
        if (!text || !doc.load_string(text))
            return false;
        pugi::xml_node message = doc.first_child();
        if (!message || std::strcmp(message.name(), "message") != 0)
            return false;
        pugi::xml_node user = message.child("user"), time = message.child("time"), font = message.child("font");
        if (!user || !time || !font)
            return false;
        // A line without a colour of its own is shown in white.
        uint32_t value = 0xFFFFFFFFu;
        if (const pugi::xml_attribute colour = font.attribute("color")) {
            const char* hex = colour.value();
            const char* hexEnd = hex + std::strlen(hex);
            const auto [stop, error] = std::from_chars(hex, hexEnd, value, 16);
            if (error != std::errc() || stop != hexEnd || stop == hex)
                return false;
        }
        entry.user = user.child_value();
        entry.time = time.child_value();
        entry.text = font.child_value();
        entry.colour = value;
        entry.bold = std::strcmp(font.attribute("bold").value(), "true") == 0;
        entry.italic = std::strcmp(font.attribute("italic").value(), "true") == 0;
        entry.styled = false;
        return true;
    } catch (...) { // catch-all: chat-markup
        return false;
    }
}

bool ChannelIntake::onNewChatMessage(LulkMessage* message, const std::function<int(const std::string&)>& measure)
{
    if (message && LulkGetType(message) == LulkClearChat) {
        ClearChatList();
        return true;
    }
    if (!hasText(message, LulkChatLine))
        return false;
    ChatEntry entry;
    if (!ParseChatLine(LulkGetMessage(message), entry))
        return false;
    entry.height = measure ? measure(entry.time + " " + entry.user + " " + entry.text) : 0;
    Debug_Trace("%s", ("New chat message: " + entry.time + " " + entry.user + " " + entry.text).c_str());
    append(m_chat, std::move(entry));
    return true;
}

bool ChannelIntake::onNewTwitterMessage(LulkMessage* message)
{
    if (!hasText(message, LulkTwitterLine))
        return false;
    TwitterEntry entry;
    entry.text = LulkGetMessage(message);
    UnescapeXmlText(entry.text);
    Debug_Trace("%s", ("New twitter message: " + entry.text).c_str());
    append(m_twitter, std::move(entry));
    return true;
}

bool ChannelIntake::onHudText(LulkMessage* message)
{
    if (!hasText(message, LulkHudText))
        return false;
    if (m_texts.apply(LulkGetMessage(message)))
        return true;
    Debug_Warn("ChannelIntake: a HUD text record that names no text: %.40s", LulkGetMessage(message));
    return false;
}

void ChannelIntake::onStopwatch(LulkMessage* message, bool& running, const std::function<void(bool)>& startStop)
{
    if (!hasText(message, LulkTimer))
        return;
    const std::string text = LulkGetMessage(message);
    if (text == "0" && !running) {
        running = true;
        startStop(true);
    } else if (text == "1") {
        running = false;
        startStop(false);
    }
}

void ChannelIntake::EscapeXmlText(std::string& text)
{
    replaceAll(text, "&", "&amp;");
    replaceAll(text, "\"", "&quot;");
    replaceAll(text, "<", "&lt;");
    replaceAll(text, ">", "&gt;");
}

void ChannelIntake::UnescapeXmlText(std::string& text)
{
    // One pass: what an entity turns into is never read again, so "&amp;lt;" stays "&lt;".
    static constexpr std::pair<const char*, char> kEntities[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&')
            for (const auto& [entity, c] : kEntities)
                if (text.compare(i, std::strlen(entity), entity) == 0) {
                    out += c;
                    i += std::strlen(entity);
                    replaced = true;
                    break;
                }
        if (!replaced)
            out += text[i++];
    }
    text = std::move(out);
}

bool sendTypedText(const std::string& typed, bool twitter)
{
    if (typed.empty())
        return false;
    sockaddr_un address {};
    if (!objectSocketAddress(twitter ? kTwitterMailslot : kChatMailslot, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    std::string text = typed;
    ChannelIntake::EscapeXmlText(text);
    // One message: the text and its NUL.
    const bool written = ::sendto(fd, text.c_str(), text.size() + 1, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                                  sizeof address) == static_cast<ssize_t>(text.size() + 1);
    const int error = errno;
    ::close(fd);
    if (!written) {
        Debug_Info("CKestruneOGL::OnSendChatMsg() CreateFile return INVALID_HANDLE_VALUE, err = 0x%x", error);
        return false;
    }
    if (!postWindowMessage(sg_Dll->masterWindow(), MsgNewChat, 0, twitter ? 1 : 0))
        Debug_Info("CKestruneOgl::OnSendChatMsg() PostMessage return FAIL, err = 0x%x", errno);
    return true;
}

} // namespace ludocap
