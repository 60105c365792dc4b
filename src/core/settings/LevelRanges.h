#pragma once
// The values of a quality level that the program can air: one row per field of a level file
// that sets what goes on air (sizes, rates, sample rates, channels, bitrates, key-frame
// distance). A level file read with a value outside its row (damaged, or edited by hand) gets
// the shipped level's value in its place; QuorvanSettings checks every single level as it is
// read and keeps what it replaced for the program to tell the user.
#include <optional>
#include <string>

namespace settings {

// The rows of kLevelFieldRanges, in its order.
enum class LevelField : int {
    WidgetWidth,
    WidgetHeight,
    FramesPerSecond,
    KeyFramesEvery,
    AudioSamplesPerSeconds,
    AudioSamplesPerSecondsDefault,
    AudioNumChannels,
    AudioBitsPerSample,
    AudioBitrate,
    VideoBitrate,
    Count,
};

struct LevelFieldRange {
    LevelField field;
    const char* section; // "general" or "h264"
    const char* key;     // the element of the level file
    // Bounds of the stored number, both taken, in the file's own units (frames_per_second in
    // thousandths of a frame a second, bitrates in kbit/s).
    long lowest;
    long highest;
};

inline constexpr int kLevelFieldCount = static_cast<int>(LevelField::Count);
inline constexpr LevelFieldRange kLevelFieldRanges[kLevelFieldCount] = {
    // The picture: from the preferences window's smallest to ultra HD.
    {LevelField::WidgetWidth, "general", "widget_width", 64, 3840},
    {LevelField::WidgetHeight, "general", "widget_height", 64, 2160},
    // 2 to 60 frames a second, as the preferences window offers.
    {LevelField::FramesPerSecond, "general", "frames_per_second", 2000, 60000},
    {LevelField::KeyFramesEvery, "general", "keyFramesEvery", 1, 600},
    // What the sound encoders take.
    {LevelField::AudioSamplesPerSeconds, "general", "audio_samples_per_seconds", 8000, 96000},
    {LevelField::AudioSamplesPerSecondsDefault, "general", "audio_samples_per_seconds_default", 8000, 96000},
    {LevelField::AudioNumChannels, "general", "audio_num_channels", 1, 2},
    {LevelField::AudioBitsPerSample, "general", "audio_bits_per_sample", 8, 16},
    {LevelField::AudioBitrate, "general", "audio_bitrate", 8, 320},
    {LevelField::VideoBitrate, "h264", "video_bitrate", 32, 50000},
};
static_assert([] {
    for (int i = 0; i < kLevelFieldCount; ++i)
        if (static_cast<int>(kLevelFieldRanges[i].field) != i)
            return false;
    return true;
}(), "the rows of kLevelFieldRanges follow LevelField");

const LevelFieldRange& levelFieldRange(LevelField field);
// The stored number when the text is a whole number inside the row, nothing otherwise (empty,
// not a number, out of range).
std::optional<long> airableValue(const LevelFieldRange& row, const std::string& stored);

// A value of a level file that was replaced as the file was read.
struct ReplacedLevelValue {
    std::string file;        // the level file's name ("level_normal.xml")
    std::string key;         // its field
    std::string value;       // the text the file held
    std::string replacement; // the shipped level's value, as stored
};

} // namespace settings
