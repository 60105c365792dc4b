#include "gamehost/HudRelay.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <optional>
#include <string>

namespace {

struct ChatCase {
    const char* line;
    bool ok;
    const char* colour;
    const char* bold;
    const char* italic;
    const char* underline;
    const char* words;
};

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
        // The attribute order the reader of the HUD expects.
        EXPECT_STREQ(font.first_attribute().name(), "color");
        EXPECT_STREQ(font.last_attribute().name(), "underline");
    }
}

TEST(HudRelay, BroadcastStatusCodes)
{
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
        EXPECT_EQ(HudRelay::broadcastStatusCode(c.kind, c.step, c.saveToFile), c.code)
            << "kind " << c.kind << " step " << c.step << " saveToFile " << c.saveToFile;
}

} // namespace
