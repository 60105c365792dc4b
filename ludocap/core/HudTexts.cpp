#include "ludocap/core/HudTexts.h"

#include "ludocap/core/Utf8.h"

#include <charconv>

namespace ludocap {

std::string encodeHudText(HudTextId id, std::string_view text, std::size_t maxBytes)
{
    const std::string head = std::to_string(static_cast<int>(id)) + ":";
    if (head.size() >= maxBytes)
        return head.substr(0, maxBytes);
    return head + std::string(text.substr(0, utf8CutLength(text, maxBytes - head.size())));
}

HudTexts::HudTexts()
{
    for (int id = 0; id < HudTextCount; ++id)
        m_texts[static_cast<std::size_t>(id)] = kHudTextEnglish[id];
}

bool HudTexts::apply(std::string_view record)
{
    const std::size_t colon = record.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == record.size())
        return false;
    int id = -1;
    const auto [stop, error] = std::from_chars(record.data(), record.data() + colon, id);
    if (error != std::errc() || stop != record.data() + colon || id < 0 || id >= HudTextCount)
        return false;
    m_texts[static_cast<std::size_t>(id)] = std::string(record.substr(colon + 1));
    ++m_revision;
    return true;
}

} // namespace ludocap
