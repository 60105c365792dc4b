#pragma once

#include <cstdint>

// Constant tables that many parts of the program read. They are built at compile time and
// never change, so every thread reads them without a lock.
namespace tables {

// UI languages: display name and language code.
struct Language {
    const char* name;
    const char* code;
};
extern const Language kLanguages[2];

// Standard frame rates.
struct FrameRate {
    int code;
    double fps;
    int numerator;
    int denominator;
    const char* label;
};
inline constexpr int kFrameRateCount = 8;
extern const FrameRate kFrameRates[kFrameRateCount];

// Aspect presets of the preferences window; codes 1 4:3, 2 16:9, 3 free.
struct AspectPreset {
    const char* name;
    int code;
    double ratio;
};
extern const AspectPreset kAspectPresets[3];

// Style sheet of the skinned line edit and the menus.
extern const char kLineEditMenuStyleSheet[];

// Angle factors of the colour correction.
extern const double kHalfPi;
extern const double kDegreesToRadians;
extern const double kRadiansToDegrees;

// Text styles for text rendered into images. Colours are 0xAARRGGBB; a shadow colour of 0
// means none. Every style is "Arial", bold, not italic.
struct TextStyleSpec {
    int pixelSize;
    const char* family;
    bool italic;
    bool bold;
    bool doubleSize;
    std::uint32_t color;
    std::uint32_t shadowColor;
    bool shadow;
    int shadowDx;
    int shadowDy;
};
inline constexpr int kTextStyleCount = 26;
// Row i is style number i + 1.
extern const TextStyleSpec kTextStyles[kTextStyleCount];

// Source kind names: HD camera, DV camera, web camera, capture card, audio input.
extern const char* const kSourceKindNames[5];

// Known camera models. The preferred-format rules belong to the device layer; the table
// names them.
enum class CaptureRule {
    None,
    PreferMjpgWideOrHd,
    PreferRgb24WideOrHd,
    PreferMjpgHdOnly,
    PreferMjpgVgaOrHd,
};
struct KnownDevice {
    const char* idFragment;
    const char* modelName;
    int kind;
    CaptureRule rule;
};
// The last row (empty texts, kind 0) ends the table.
inline constexpr int kKnownDeviceRows = 7;
extern const KnownDevice kKnownDevices[kKnownDeviceRows];
// The first row whose id fragment occurs in the identification text, or nullptr.
const KnownDevice* findKnownDeviceRow(const char* identification);
// The kind of that row, 0 when none matches.
int findKnownDevice(const char* identification);

extern const char kCameraModelName[];

// Video modes of the Matrox boards.
struct MatroxVideoStandard {
    std::uint32_t size; // 28
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t componentDepth; // 8
    std::uint32_t aspect;         // 1 4:3, 2 16:9
    std::uint32_t rateCode;       // 1 24, 2 23.98, 3 25, 4 30, 5 29.97, 6 50, 7 60, 8 59.94
    std::uint32_t scanCode; // 1 interlaced (PAL, 1080i), 2 interlaced (NTSC), 3 progressive, 4 PsF
};
static_assert(sizeof(MatroxVideoStandard) == 28);
struct MatroxVideoMode {
    const char* name;
    const char* pixelFormat;
    MatroxVideoStandard standard;
    std::uint32_t extra1; // 5
    std::uint32_t extra2; // 1 standard definition, 2 high definition
};
inline constexpr int kMatroxVideoModeCount = 28;
extern const MatroxVideoMode kMatroxVideoModes[kMatroxVideoModeCount];
// Representative row of each high-definition group: {first row, last row, representative}.
struct MatroxModeGroup {
    int first;
    int last;
    int representative;
};
extern const MatroxModeGroup kMatroxModeGroups[7];

} // namespace tables

// Frame-rate lookups over tables::kFrameRates.
struct FrameRateMatch {
    int code;  // 0 when none
    int index; // kFrameRateCount when none
};
// The first row whose fps differs from fps by strictly less than tolerance.
FrameRateMatch findStandardFrameRate(double fps, double tolerance);
// Copies the row with code into each output given; false (outputs untouched) when no row has
// the code.
bool getStandardFrameRate(int code, double* fps, int* numerator, int* denominator,
                          const char** label);

// Row of the UI language with this code; 0 when there is none.
int languageIndex(const char* code);
