#include <gtest/gtest.h>

#include "audio/SavedAudioDevices.h"

namespace {

TEST(SavedAudioDevices, OneRecordIsTwentyNineBytes)
{
    SavedAudioDevice d;
    d.id = "101";
    d.volume = 0.5;
    d.mute = true;
    d.sourceId = 3;
    const std::string block = SavedAudioDevices::encode({d});
    ASSERT_EQ(block.size(), 29u);
    const unsigned char expect[] = {1, 0, 0, 0, 21, 0, 0, 0, 1, 0, 3, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 3, 0, 0, 0, '1', '0', '1'};
    EXPECT_EQ(block, std::string(reinterpret_cast<const char*>(expect), sizeof expect));
    std::vector<SavedAudioDevice> back;
    int count = 0;
    ASSERT_EQ(SavedAudioDevices::decode(block, back, count), SavedAudioDevices::Error::None);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].id, "101");
    EXPECT_EQ(back[0].volume, 0.5);
    EXPECT_TRUE(back[0].mute);
    EXPECT_FALSE(back[0].mono);
}

TEST(SavedAudioDevices, LongIdsAreCutTo255AndCounted)
{
    SavedAudioDevice d;
    d.id = std::string(300, 'x');
    const std::string block = SavedAudioDevices::encode({d});
    EXPECT_EQ(block.size(), 8u + 18 + 255);
    EXPECT_EQ(static_cast<unsigned char>(block[4]), (18 + 255) & 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(block[5]), (18 + 255) >> 8);
}

TEST(SavedAudioDevices, RejectedBlocks)
{
    std::vector<SavedAudioDevice> out;
    int count = 0;
    EXPECT_EQ(SavedAudioDevices::decode("", out, count), SavedAudioDevices::Error::Empty);
    EXPECT_EQ(SavedAudioDevices::decode(std::string(8, '\0'), out, count), SavedAudioDevices::Error::TooShort);
    SavedAudioDevice d;
    d.id = "101";
    std::string block = SavedAudioDevices::encode({d});
    std::string zero = block;
    zero[0] = 0;
    EXPECT_EQ(SavedAudioDevices::decode(zero, out, count), SavedAudioDevices::Error::BadCount);
    EXPECT_EQ(SavedAudioDevices::decode(block + "x", out, count), SavedAudioDevices::Error::BadSize);
    EXPECT_EQ(SavedAudioDevices::decode(block.substr(0, block.size() - 1), out, count), SavedAudioDevices::Error::BadSize);
    EXPECT_TRUE(out.empty());
}

TEST(SavedAudioDevices, TruncatedRecordEndsTheReadingAndKeepsThoseBefore)
{
    SavedAudioDevice a, b;
    a.id = "101";
    b.id = "alsa_input.usb";
    std::string block = SavedAudioDevices::encode({a, b});
    // claim a longer id for the second record than the payload holds, sizes kept consistent
    block[8 + 18 + 3 + 14] = 100;
    std::vector<SavedAudioDevice> out;
    int count = 0;
    ASSERT_EQ(SavedAudioDevices::decode(block, out, count), SavedAudioDevices::Error::None);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].id, "101");
}

} // namespace
