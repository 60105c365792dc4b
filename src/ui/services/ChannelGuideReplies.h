#pragma once
// The text side of the channel guide: the XML escape of what goes into a request body, and the
// reading of the service's replies. Replies are searched as 8-bit text: the operation's
// <return> element (with or without a namespace prefix), and inside the listing's element the
// channel list as escaped markup, cut into tags and read attribute by attribute. Nothing here
// raises or reports: a reply that does not fit reads as no element, false or a shorter list.
#include "ui/services/ChannelInfo.h"

#include <optional>
#include <string>
#include <string_view>

namespace channel_guide {

// & < > ' and the double quote become their entities; every other byte is kept.
std::string xmlEscape(std::string_view text);
// The predefined entities and the numeric character references (as UTF-8) decoded once; any
// other "&" is kept as it stands.
std::string decodeEntities(std::string_view text);

// The text of the reply's first return element, "return" with or without a namespace prefix
// ("<ns:return>"), still escaped; nothing when the reply holds no such element.
std::optional<std::string> returnText(std::string_view reply);
// True exactly when the return element holds the four letters "true" (no trimming, no case).
bool parseReturnFlag(std::string_view reply);
// The valid channels of the listing's return element, in reply order; empty without one.
ChannelInfoList parseChannelList(std::string_view reply);

// The next tag of escaped list text: from the first "&lt;" through its terminator, the first
// ">" or "&gt;" that does not stand inside a quoted value; empty when there is none. end is
// set to the position just after the tag.
std::string nextEscapedTag(std::string_view text, size_t& end);
// The value of the attribute of exactly that name (name = "value" or 'value'), decoded: once
// for the reply the list is escaped into and once for the list markup itself. found is false,
// and the result empty, when the tag has no such attribute or its value is empty.
std::string attributeValue(std::string_view tag, std::string_view name, bool& found);
// One record from one tag; valid unless id, shortName, isOwner, role or isPro is missing.
ChannelInfo parseChannelInfo(std::string_view tag);

// The record's seven log lines, and a listing framed as the client logs it after a reply.
void logChannelInfo(const ChannelInfo& record);
void logChannelList(const ChannelInfoList& list);

} // namespace channel_guide
