#include "ui/services/ChannelGuideReplies.h"

#include "core/DebugLog.h"
#include "core/Log.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace channel_guide {

namespace {

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void appendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// The character an entity body ("amp", "#38", "#x26") stands for, appended; false when it is
// no entity this reader knows.
bool appendEntity(std::string& out, std::string_view body)
{
    static constexpr struct {
        std::string_view name;
        char value;
    } kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}, {"quot", '"'}};
    for (const auto& entity : kNamed) {
        if (body == entity.name) {
            out += entity.value;
            return true;
        }
    }
    if (body.size() < 2 || body[0] != '#')
        return false;
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string digits(body.substr(hex ? 2 : 1));
    if (digits.empty() || digits.size() > 8)
        return false;
    char* stop = nullptr;
    const unsigned long code = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
    if (*stop != '\0' || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return false;
    appendUtf8(out, code);
    return true;
}

// The leading decimal number of a value (leading blanks and a sign allowed); 0 when it starts
// with no digit or does not fit.
int leadingNumber(const std::string& text)
{
    errno = 0;
    char* stop = nullptr;
    const long long value = std::strtoll(text.c_str(), &stop, 10);
    if (stop == text.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return 0;
    return static_cast<int>(value);
}

} // namespace

std::string xmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string decodeEntities(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (text[at] == '&') {
            const size_t semicolon = text.find(';', at + 1);
            if (semicolon != std::string_view::npos && semicolon - at <= 10
                && appendEntity(out, text.substr(at + 1, semicolon - at - 1))) {
                at = semicolon + 1;
                continue;
            }
        }
        out += text[at++];
    }
    return out;
}

std::optional<std::string> returnText(std::string_view reply)
{
    static constexpr std::string_view kName = "return";
    for (size_t at = reply.find(kName); at != std::string_view::npos; at = reply.find(kName, at + 1)) {
        // The start tag: "<", an optional prefix and a colon, the name, then ">" or attributes.
        size_t open = at;
        if (open > 0 && reply[open - 1] == ':') {
            open -= 1;
            while (open > 0 && isNameChar(reply[open - 1]))
                --open;
            if (open == at - 1) // a colon without a prefix
                continue;
        }
        if (open == 0 || reply[open - 1] != '<')
            continue;
        const size_t afterName = at + kName.size();
        if (afterName >= reply.size() || !(reply[afterName] == '>' || reply[afterName] == '/' || isBlank(reply[afterName])))
            continue;
        const size_t close = reply.find('>', afterName);
        if (close == std::string_view::npos)
            return std::nullopt;
        if (reply[close - 1] == '/')
            return std::string(); // <return/>
        const std::string endTag = "</" + std::string(reply.substr(open, afterName - open)) + ">";
        const size_t end = reply.find(endTag, close + 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        return std::string(reply.substr(close + 1, end - close - 1));
    }
    return std::nullopt;
}

bool parseReturnFlag(std::string_view reply)
{
    const std::optional<std::string> text = returnText(reply);
    return text && *text == "true";
}

std::string nextEscapedTag(std::string_view text, size_t& end)
{
    end = text.size();
    const size_t start = text.find("&lt;");
    if (start == std::string_view::npos)
        return {};
    char quote = 0;
    for (size_t at = start + 4; at < text.size(); ++at) {
        const char c = text[at];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            end = at + 1;
            return std::string(text.substr(start, end - start));
        } else if (text.substr(at, 4) == "&gt;") {
            end = at + 4;
            return std::string(text.substr(start, end - start));
        }
    }
    return {};
}

std::string attributeValue(std::string_view tag, std::string_view name, bool& found)
{
    found = false;
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        // A whole name: a blank before it, then optional blanks, "=", optional blanks, a quote.
        if (at == 0 || !isBlank(tag[at - 1]))
            continue;
        size_t next = at + name.size();
        while (next < tag.size() && isBlank(tag[next]))
            ++next;
        if (next >= tag.size() || tag[next] != '=')
            continue;
        ++next;
        while (next < tag.size() && isBlank(tag[next]))
            ++next;
        if (next >= tag.size() || (tag[next] != '"' && tag[next] != '\''))
            continue;
        const size_t close = tag.find(tag[next], next + 1);
        if (close == std::string_view::npos || close == next + 1)
            return {};
        found = true;
        // The list markup was escaped into the reply: one level of entities each.
        return decodeEntities(decodeEntities(tag.substr(next + 1, close - next - 1)));
    }
    return {};
}

ChannelInfo parseChannelInfo(std::string_view tag)
{
    ChannelInfo record;
    bool found = false;
    record.id = leadingNumber(attributeValue(tag, "id", found));
    record.valid = found;
    record.shortName = attributeValue(tag, "shortName", found);
    record.valid = record.valid && found;
    record.fullName = attributeValue(tag, "fullName", found);
    record.isOwner = attributeValue(tag, "isOwner", found) == "true";
    record.valid = record.valid && found;
    record.role = attributeValue(tag, "role", found);
    record.valid = record.valid && found;
    record.isPro = attributeValue(tag, "isPro", found) == "true";
    record.valid = record.valid && found;
    return record;
}

ChannelInfoList parseChannelList(std::string_view reply)
{
    ChannelInfoList list;
    const std::optional<std::string> text = returnText(reply);
    if (!text)
        return list;
    std::string_view rest = *text;
    while (!rest.empty()) {
        size_t end = 0;
        const std::string tag = nextEscapedTag(rest, end);
        if (tag.empty())
            break;
        ChannelInfo record = parseChannelInfo(tag);
        if (record.valid)
            list.push_back(std::move(record));
        rest.remove_prefix(end);
    }
    return list;
}

void logChannelInfo(const ChannelInfo& record)
{
    logf1("id - %i", record.id);
    logf1("short name - %s", record.shortName);
    logf1("full name - %s", record.fullName);
    logf1("owner - %i", record.isOwner ? 1 : 0);
    logf1("role - %s", record.role);
    logf1("pro - %i", record.isPro ? 1 : 0);
    logf1("valid - %i", record.valid ? 1 : 0);
}

void logChannelList(const ChannelInfoList& list)
{
    log("*------parsed channel list----*");
    for (const ChannelInfo& record : list) {
        log("\n");
        logChannelInfo(record);
    }
    log("*-----------------------------*");
}

} // namespace channel_guide
