#pragma once
// The arithmetic of the preferences window, apart from its widgets: the limits of typed values,
// output sizes from an aspect ratio (always even, as the encoder needs), the aspect preset a
// size matches, the frame-rate text, the audio bitrates offered per sampling rate and channel
// count, and the hot-key conflict rule.
#include <QString>

#include <vector>

namespace prefs {

inline constexpr int kMinWidth = 64;
inline constexpr int kMaxWidth = 1600;
inline constexpr int kMinHeight = 64;
inline constexpr int kMaxHeight = 1200;
inline constexpr double kMinFrameRate = 2.0;
inline constexpr double kMaxFrameRate = 60.0;
inline constexpr int kMinVideoBitrate = 32;
inline constexpr int kMaxVideoBitrate = 10000;
inline constexpr int kMinKeyFrameInterval = 1;
inline constexpr int kMaxKeyFrameInterval = 300;

// The aspect presets as the levels store them (aspect_ratio).
enum AspectCode : int {
    Aspect4x3 = 1,
    Aspect16x9 = 2,
    AspectCustom = 3,
};
inline constexpr double kRatio4x3 = 4.0 / 3.0;
inline constexpr double kRatio16x9 = 16.0 / 9.0;

// A number typed in a field (blanks around it are allowed); 0 when the text is not a whole
// number, with *ok false.
int typedNumber(const QString& text, bool* ok = nullptr);

// The nearest even number (halves go up): 225 -> 226, 1333.3 -> 1334.
int roundToEven(double value);
// The smallest even number not below value.
int ceilToEven(double value);

// A size typed into the width or height field, as the field shows it while the user types:
// above the largest -> the largest; below 1 -> the smallest; 1 up to the smallest stays (the
// user may still be typing), SAVE refuses it.
struct TypedSize {
    int value;
    bool clamped;
};
TypedSize clampTypedWidth(int width);
TypedSize clampTypedHeight(int height);

struct OutputSize {
    int width;
    int height;
};
// The height for a width at a locked ratio (848 wide at 16:9 is 480 high); a height above the
// largest gives the largest height and the width for it.
OutputSize fitHeightToWidth(int width, double ratio, bool is16x9);
// The width for a height; a width above the largest gives the largest width and its height.
OutputSize fitWidthToHeight(int height, double ratio, bool is16x9);
// The height another level gets for its stored width when the aspect preset is applied to
// every level.
int levelHeightFor(int width, AspectCode code);

struct AspectMatch {
    AspectCode code;
    double ratio;
};
// The preset a size matches (within 0.01 of 4:3 or 16:9, or exactly 848 x 480), else the
// custom ratio width / height (1.0 when either is 0).
AspectMatch matchAspect(int width, int height);
double presetRatio(AspectCode code, double customRatio);

// "Custom (2.00:1)" from the translated word and the ratio.
QString customAspectText(const QString& custom, double ratio);
// The frame rate as the field shows it: no decimals within 0.001 of a whole number, else two.
QString frameRateText(double rate);
// A typed frame rate (not a number reads as 0) held inside 2..60.
double clampFrameRate(double rate, bool* clamped);

// The audio bitrates in kbit/s offered for a sampling rate and a channel count, in order;
// empty for any other rate or count.
std::vector<int> audioBitrates(int sampleRate, int channels);

// A hot key as the conflict check sees it. Keys 0 (never set) and -1 (disabled) take no part.
struct HotKeyCode {
    int key;
    int modifiers;
};
bool isSetHotKey(const HotKeyCode& code);
// The first pair (in table order) that holds the same set key with the same modifiers, or
// {-1, -1} when there is none.
std::pair<int, int> firstHotKeyConflict(const std::vector<HotKeyCode>& codes);

// The width and height parts of the ratio the cropping box keeps: 4 x 3, 16 x 9, else the
// typed size.
OutputSize croppingRatioParts(AspectCode code, int typedWidth, int typedHeight);

} // namespace prefs
