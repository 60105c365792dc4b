// The HUD's own words as the studio relays them: "<id>:<text>" records, taken or refused whole.
#include "ludocap/core/HudTexts.h"

#include <gtest/gtest.h>

#include <string>

using namespace ludocap;

TEST(HudTextsTest, EnglishUntilTheStudioGivesAnotherWord)
{
    const HudTexts texts;
    EXPECT_EQ(texts[HudTextPerfectStreaming], "PERFECT STREAMING");
    EXPECT_EQ(texts[HudTextStartKey], "START: ");
    EXPECT_EQ(texts.revision(), 0u);
}

TEST(HudTextsTest, RecordsAreTakenOnlyWhenTheyNameATextAndCarryOne)
{
    const std::string perfect = std::to_string(HudTextPerfectStreaming);
    struct Case {
        const char* what;
        std::string record;
        bool taken;
        std::string shown; // the perfect-streaming text afterwards
    } cases[] = {
        {"a Russian word", perfect + ":\xD0\xAD\xD0\xA4\xD0\x98\xD0\xA0", true, "\xD0\xAD\xD0\xA4\xD0\x98\xD0\xA0"},
        {"a colon inside the text", perfect + ":A:B", true, "A:B"},
        {"no text", perfect + ":", false, "PERFECT STREAMING"},
        {"no colon", perfect, false, "PERFECT STREAMING"},
        {"no id", ":word", false, "PERFECT STREAMING"},
        {"an id past the last", std::to_string(HudTextCount) + ":word", false, "PERFECT STREAMING"},
        {"a negative id", "-1:word", false, "PERFECT STREAMING"},
        {"an id with more than digits", perfect + "x:word", false, "PERFECT STREAMING"},
        {"an id too large for a number", "99999999999999999999:word", false, "PERFECT STREAMING"},
        {"nothing", "", false, "PERFECT STREAMING"},
    };
    for (const Case& c : cases) {
        HudTexts texts;
        EXPECT_EQ(texts.apply(c.record), c.taken) << c.what;
        EXPECT_EQ(texts[HudTextPerfectStreaming], c.shown) << c.what;
        EXPECT_EQ(texts.revision(), c.taken ? 1u : 0u) << c.what;
        EXPECT_EQ(texts[HudTextWaiting], "Waiting for user input") << c.what << ": no other text changes";
    }
}

TEST(HudTextsTest, AnEncodedTextIsCutAtACharacterBoundaryAndReadBack)
{
    const std::string word = "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0"; // six letters, two bytes each
    const std::string whole = encodeHudText(HudTextError, word, 100);
    EXPECT_EQ(whole, std::to_string(HudTextError) + ":" + word);
    HudTexts texts;
    ASSERT_TRUE(texts.apply(whole));
    EXPECT_EQ(texts[HudTextError], word);
    // "17:" and five bytes of room: two letters, not half of the third.
    const std::string cut = encodeHudText(HudTextError, word, 8);
    EXPECT_EQ(cut, std::to_string(HudTextError) + ":" + word.substr(0, 4));
    ASSERT_TRUE(texts.apply(cut));
    EXPECT_EQ(texts[HudTextError], word.substr(0, 4));
}
