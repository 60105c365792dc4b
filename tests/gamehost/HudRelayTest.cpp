#include "gamehost/HudRelay.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <optional>
#include <string>
#include <utility>

namespace {

// A line the relay refuses gives only the line and false; the expected font fields stay empty.
struct ChatCase {
    const char* line;
    bool ok;
    const char* colour = "";
    const char* bold = "";
    const char* italic = "";
    const char* underline = "";
    const char* words = "";
};

TEST(HudRelay, TypedTextComesBackAsThePlayerTypedIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"plain words", "plain words"},
        {"a&lt;b &amp; &quot;c&quot; d&gt;", "a<b & \"c\" d>"},
        {"&amp;lt; stays one step", "&lt; stays one step"},
        {"  blanks kept  ", "  blanks kept  "},
        {"", ""},
        {"a stray & sign", "a stray & sign"},          // not escaped: as it came
        {"markup <b>of its own</b>", "markup <b>of its own</b>"},
        {"unclosed <b", "unclosed <b"},
        {"caf\xc3\xa9 &amp; cr\xc3\xa8me", "caf\xc3\xa9 & cr\xc3\xa8me"},
    };
    for (const auto& [escaped, typed] : cases)
        EXPECT_EQ(HudRelay::typedText(escaped), typed) << escaped;
}

TEST(HudRelay, ChatLinesBecomeTheHudsXml)
{
    const ChatCase cases[] = {
        {"ann : <b><font color='#00ff00'>hi</font></b>", true, "ff00ff00", "true", "false", "false", "hi"},
        {"ann : <i><u><font color='#123456'>yo &amp; you</font></u></i>", true, "ff123456", "false", "true", "true",
         "yo & you"},
        {"ann : <font color='#ffffff'>plain</font>", true, "ffffffff", "false", "false", "false", "plain"},
        {"ann : no markup at all", false},
        {"ann : <b>bold but no font</b>", false},
        {"ann : <font color='#fff'>unclosed", false},
        {"ann : <b><font color='#ffffff'>x</b></font>", false}, // crossed elements
        {"ann : <font color='ff00ff'>no hash</font>", true, "ffff00ff", "false", "false", "false", "no hash"},
        {"ann : <font>no colour</font>", true, "", "false", "false", "false", "no colour"},
        {"ann : <font color='red'>named</font>", true, "", "false", "false", "false", "named"},
        {"ann : <font color='#00ff00'>a&lt;b</font><img src='x'/><script>s</script>", true, "ff00ff00", "false",
         "false", "false", "a<b"},
    };
    for (const ChatCase& c : cases) {
        std::string xml;
        ASSERT_EQ(HudRelay::chatLineToXml(c.line, "09:05", xml), c.ok) << c.line;
        if (!c.ok)
            continue;
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
        pugi::xml_node message = doc.child("message");
        ASSERT_TRUE(message) << xml;
        EXPECT_STREQ(message.child_value("user"), "ann : ") << c.line;
        EXPECT_STREQ(message.child_value("time"), "09:05");
        EXPECT_FALSE(message.child("b") || message.child("i") || message.child("u")) << "the wrappers are gone";
        pugi::xml_node font = message.child("font");
        ASSERT_TRUE(font);
        EXPECT_FALSE(font.next_sibling("font")) << "one font element: " << xml;
        EXPECT_STREQ(font.attribute("color").value(), c.colour) << c.line;
        EXPECT_STREQ(font.attribute("bold").value(), c.bold) << c.line;
        EXPECT_STREQ(font.attribute("italic").value(), c.italic) << c.line;
        EXPECT_STREQ(font.attribute("underline").value(), c.underline) << c.line;
        EXPECT_STREQ(font.child_value(), c.words) << c.line;
        // The attribute order the reader of the HUD expects; a colour that is none is left out.
        EXPECT_STREQ(font.first_attribute().name(), *c.colour ? "color" : "bold") << c.line;
        EXPECT_STREQ(font.last_attribute().name(), "underline");
        int children = 0;
        for (pugi::xml_node child = message.first_child(); child; child = child.next_sibling())
            ++children;
        EXPECT_EQ(children, 3) << "user, time and font only: " << xml;
    }
}

TEST(HudRelay, OutsideTextStaysText)
{
    std::string xml;
    ASSERT_TRUE(HudRelay::chatLineToXml("a&b : <font color='#ffffff'>a&lt;b</font>", "<now>", xml));
    EXPECT_NE(xml.find("a&lt;b"), std::string::npos) << xml;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
    EXPECT_STREQ(doc.child("message").child_value("user"), "a&b : ");
    EXPECT_STREQ(doc.child("message").child_value("time"), "<now>");
}

TEST(HudRelay, LongTextsAreCutToOneRecordAtACharacterBoundary)
{
    std::string words;
    for (int i = 0; i < 3000; ++i)
        words += "\xC3\xA9"; // two bytes each
    std::string xml;
    ASSERT_TRUE(HudRelay::chatLineToXml("ann : <font color='#ffffff'>" + words + "&amp;</font>", "09:05", xml));
    EXPECT_LE(xml.size(), HudRelay::kMaxText);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str())) << "still well-formed";
    const std::string kept = doc.child("message").child("font").child_value();
    EXPECT_GT(kept.size(), 3000u);
    EXPECT_EQ(kept.size() % 2, 0u) << "no character split";
    struct Case {
        std::size_t length;
        std::size_t kept;
    } cases[] = {{HudRelay::kMaxText, HudRelay::kMaxText}, {HudRelay::kMaxText + 1, HudRelay::kMaxText - 1}};
    for (const Case& c : cases) {
        std::string text(c.length - 2, 'a');
        text += "\xC3\xA9";
        EXPECT_EQ(HudRelay::boundedText(text).size(), c.kept) << c.length;
    }
}

TEST(HudRelay, BroadcastStatusCodes)
{
    // The kinds by number, as they cross: numbers outside the family are read too.
    struct Case {
        int kind, step;
        bool saveToFile;
        std::optional<int> code;
    };
    const Case cases[] = {
        {0, 7, true, 10}, {1, 0, true, 4}, {1, 4, true, 5}, {1, 2, false, 6}, {2, 0, true, 1}, {2, 5, true, 3},
        {3, 5, true, 9},  {3, 5, false, 8}, {3, 4, false, 7}, {1, -1, true, 0}, {4, 0, true, std::nullopt},
        {-1, 0, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HudRelay::broadcastStatusCode(static_cast<BroadcastStatus>(c.kind), c.step, c.saveToFile), c.code)
            << "kind " << c.kind << " step " << c.step << " saveToFile " << c.saveToFile;
}

} // namespace
