#include "ludocap/core/ProcessLists.h"

#include "ludocap/core/SharedObjects.h"
#include "RuntimeFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
using namespace ludocap;

TEST(ProcessListsTest, TwoNamesGiveThePackedTwentyFiveBytes)
{
    const std::vector<std::string> names {"a.exe", "bb.exe"};
    ASSERT_EQ(encodedListSize(names), 25u);
    uint8_t bytes[25];
    encodeProcessList(names, bytes);
    const uint8_t expected[25] = {2, 0, 0, 0, 5, 0, 0, 0, 'a', '.', 'e', 'x', 'e', 0,
                                  6, 0, 0, 0, 'b', 'b', '.', 'e', 'x', 'e', 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 25), 0);
    std::vector<std::string> back;
    ASSERT_TRUE(decodeProcessList(bytes, 25, back));
    EXPECT_EQ(back, names);
}

TEST(ProcessListsTest, CountsAndLengthsPastTheViewDropTheList)
{
    std::vector<std::string> names {"keep"};
    uint8_t bytes[64] = {};
    encodeProcessList({"game", ""}, bytes); // 4 + 9 + 5 = 18 bytes
    EXPECT_TRUE(decodeProcessList(bytes, 18, names));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], "") << "an entry of length 0 is an empty name";
    EXPECT_FALSE(decodeProcessList(bytes, 17, names)) << "the last entry runs past the view";
    EXPECT_TRUE(names.empty());
    bytes[0] = 0xFF;
    bytes[1] = 0xFF; // a count no view can hold
    EXPECT_FALSE(decodeProcessList(bytes, 18, names));
    bytes[0] = 1;
    bytes[1] = 0;
    bytes[4] = 0xF0; // first length far beyond the end
    EXPECT_FALSE(decodeProcessList(bytes, 18, names));
    EXPECT_FALSE(decodeProcessList(bytes, 3, names));
}

TEST(ProcessListsTest, APublishedListIsReadBackByName)
{
    RuntimeFolder folder;
    EXPECT_TRUE(readProcessList(ListSpecialGames).empty());
    const std::vector<std::string> names {"glxgears", "Quake3"};
    SharedMapping mapping;
    ASSERT_TRUE(mapping.create(kProcessListNames[ListSpecialGames], encodedListSize(names)));
    encodeProcessList(names, static_cast<uint8_t*>(mapping.data()));
    EXPECT_EQ(readProcessList(ListSpecialGames), names);
    EXPECT_TRUE(readProcessList(ListInteractiveGames).empty());
    EXPECT_TRUE(equalsIgnoringCase("QUAKE3", "quake3"));
    EXPECT_FALSE(equalsIgnoringCase("quake", "quake3"));
}
} // namespace
