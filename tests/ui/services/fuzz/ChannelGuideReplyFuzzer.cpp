// libFuzzer target over the channel guide's reply readers: any bytes as a service reply are
// searched for the return element, read as the flag and as the channel listing, and cut into
// tags attribute by attribute, as the client does with what the service answers. Every text
// the escape writes decodes back to itself. Built and run by tools/channelguide/run-fuzz.
#include "ui/services/ChannelGuideReplies.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    const std::string_view reply(reinterpret_cast<const char*>(data), size);

    if (const std::optional<std::string> text = channel_guide::returnText(reply))
        if (text->size() > size)
            __builtin_trap();
    channel_guide::parseReturnFlag(reply);
    const ChannelInfoList list = channel_guide::parseChannelList(reply);
    for (const ChannelInfo& channel : list)
        if (!channel.valid)
            __builtin_trap(); // an invalid record is never listed
    channel_guide::logChannelList(list);

    size_t at = 0;
    while (at < reply.size()) {
        size_t end = 0;
        const std::string tag = channel_guide::nextEscapedTag(reply.substr(at), end);
        if (tag.empty())
            break;
        if (end == 0 || end > reply.size() - at)
            __builtin_trap(); // the reader must move on within the text
        bool found = false;
        channel_guide::attributeValue(tag, "shortName", found);
        channel_guide::parseChannelInfo(tag);
        at += end;
    }

    if (channel_guide::decodeEntities(channel_guide::xmlEscape(reply)) != reply)
        __builtin_trap();
    channel_guide::decodeEntities(reply);
    return 0;
}
