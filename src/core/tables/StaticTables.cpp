#include "core/tables/StaticTables.h"

#include <cmath>
#include <cstring>

namespace tables {

const Language kLanguages[2] = {{"English", "eng"}, {"Russian", "ru"}};

const FrameRate kFrameRates[kFrameRateCount] = {
    {25, 25.0, 25000, 1000, "PAL  25.00"},    {2997, 29.97, 30000, 1001, "NTSC 29.97"},
    {30, 30.0, 30000, 1000, "30.00"},         {2398, 23.98, 24000, 1001, "NTSC 23.98"},
    {5994, 59.94, 60000, 1001, "NTSC 59.94p"}, {24, 24.0, 24000, 1000, "24.00"},
    {50, 50.0, 50000, 1000, "50.00"},         {60, 60.0, 60000, 1000, "60.00"},
};

const AspectPreset kAspectPresets[3] = {
    {"4:3", 1, 4.0 / 3.0},
    {"16:9", 2, 16.0 / 9.0},
    {"custom", 3, 1.0},
};

const char kLineEditMenuStyleSheet[] =
    "QLineEdit {border: none;background-color: transparent;color: #D0D0D0;}"
    "QLineEdit:disabled {color: grey;}"
    "QMenu {border: none;background-color: black;}"
    "QMenu::item {background-color: transparent;color: white;}"
    "QMenu::item:selected:!disabled {color: #316AC5;}"
    "QMenu::item:disabled {color: gray;}"
    "QMenu::separator {background: white;height: 1px;}";

const double kHalfPi = std::acos(0.0);
const double kDegreesToRadians = kHalfPi / 90.0;
const double kRadiansToDegrees = 90.0 / kHalfPi;

namespace {
constexpr TextStyleSpec style(int size, bool doubleSize, std::uint32_t color, std::uint32_t shadowColor,
                              bool shadow, int dx, int dy)
{
    return {size, "Arial", false, true, doubleSize, color, shadowColor, shadow, dx, dy};
}
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kGrey = 0xFF999999;
constexpr std::uint32_t kHaze = 0x30202020;
} // namespace

const TextStyleSpec kTextStyles[kTextStyleCount] = {
    style(10, true, kGrey, kBlack, false, 0, 0),        // 1
    style(10, true, kWhite, kBlack, false, 0, 0),       // 2
    style(10, true, kGrey, kBlack, false, 0, 0),        // 3
    style(10, true, kGrey, kBlack, true, 1, 1),         // 4
    style(10, true, kWhite, kBlack, false, 0, 0),       // 5
    style(11, true, kGrey, kBlack, false, 0, 0),        // 6
    style(11, true, kWhite, kBlack, false, 0, 0),       // 7
    style(12, true, kWhite, kBlack, false, 0, 0),       // 8
    style(12, true, kWhite, kBlack, true, 1, 1),        // 9
    style(14, true, kWhite, kBlack, false, 0, 0),       // 10
    style(10, true, kWhite, kBlack, true, 1, 1),        // 11
    style(11, true, kWhite, kBlack, true, 1, 1),        // 12
    style(11, true, 0xFF000000, kBlack, false, 0, 0),   // 13
    style(9, true, kWhite, kBlack, true, 1, 1),         // 14
    style(9, true, 0xFF888888, kBlack, false, 0, 0),    // 15
    style(13, true, kWhite, kBlack, true, 1, 1),        // 16
    style(10, true, kWhite, kHaze, true, 0, -1),        // 17
    style(11, true, kWhite, kHaze, true, 0, -1),        // 18
    style(11, true, 0xFF333333, 0, false, 0, 0),        // 19
    style(11, true, kWhite, kBlack, false, 0, 0),       // 20
    style(35, true, kWhite, kBlack, false, 0, 0),       // 21
    style(9, false, kWhite, kBlack, false, 0, 0),       // 22
    style(9, false, 0xFF0588D4, kBlack, false, 0, 0),   // 23
    style(10, true, 0xFF14940E, kBlack, true, 0, 1),    // 24
    style(10, true, 0xFFFF1800, kBlack, true, 0, 1),    // 25
    style(10, true, 0xFFEAC81F, kBlack, true, 0, 1),    // 26
};

const char* const kSourceKindNames[5] = {"HD CAM", "DV CAM", "WEB CAM", "Capture card", "Audioin"};

const KnownDevice kKnownDevices[kKnownDeviceRows] = {
    {"Matrox MXO2", "Matrox MXO2", 10, CaptureRule::PreferMjpgWideOrHd},
    {"vid_03f0&pid_8e07", "HP Webcam 3100", 3, CaptureRule::PreferMjpgWideOrHd},
    {"vid_041e&pid_4080", "Live! Cam Socialize HD (VF0610)", 5, CaptureRule::PreferRgb24WideOrHd},
    {"vid_045e&pid_075d", "Microsoft LifeCam Cinema", 1, CaptureRule::PreferMjpgHdOnly},
    {"vid_046d&pid_0821", "Logitech HD Pro Webcam C910", 2, CaptureRule::PreferRgb24WideOrHd},
    {"vid_0ac8&pid_3420", "Kodak P310", 4, CaptureRule::PreferMjpgVgaOrHd},
    {"", "", 0, CaptureRule::None},
};

const KnownDevice* findKnownDeviceRow(const char* identification)
{
    if (!identification)
        return nullptr;
    for (const KnownDevice& row : kKnownDevices) {
        if (!row.idFragment[0])
            break;
        if (std::strstr(identification, row.idFragment))
            return &row;
    }
    return nullptr;
}

int findKnownDevice(const char* identification)
{
    const KnownDevice* row = findKnownDeviceRow(identification);
    return row ? row->kind : 0;
}

const char kCameraModelName[] = "VC-30HD";

namespace {
constexpr MatroxVideoMode mode(const char* name, std::uint32_t w, std::uint32_t h, std::uint32_t aspect,
                               std::uint32_t rate, std::uint32_t scan, std::uint32_t last)
{
    return {name, "YUV 4:2:2 8-bit", {28, w, h, 8, aspect, rate, scan}, 5, last};
}
} // namespace

const MatroxVideoMode kMatroxVideoModes[kMatroxVideoModeCount] = {
    mode("NTSC", 720, 486, 1, 5, 2, 1),
    mode("PAL", 720, 576, 1, 3, 1, 1),
    mode("NTSC 16:9", 720, 486, 2, 5, 2, 1),
    mode("PAL 16:9", 720, 576, 2, 3, 1, 1),
    mode("NTSCp", 720, 486, 1, 5, 3, 1),
    mode("PALp", 720, 576, 1, 3, 3, 1),
    mode("720p 23.98fps", 1280, 720, 2, 2, 3, 2),
    mode("720p 25fps", 1280, 720, 2, 3, 3, 2),
    mode("720p 29.97fps", 1280, 720, 2, 5, 3, 2),
    mode("720p 50fps", 1280, 720, 2, 6, 3, 2),
    mode("720p 59.94fps", 1280, 720, 2, 8, 3, 2),
    mode("720p 60fps", 1280, 720, 2, 7, 3, 2),
    mode("1080i 25fps", 1920, 1080, 2, 3, 1, 2),
    mode("1080i 29.97fps", 1920, 1080, 2, 5, 1, 2),
    mode("1080i 30fps", 1920, 1080, 2, 4, 1, 2),
    mode("1080PsF 23.98fps", 1920, 1080, 2, 2, 4, 2),
    mode("1080PsF 24fps", 1920, 1080, 2, 1, 4, 2),
    mode("1080PsF 25fps", 1920, 1080, 2, 3, 4, 2),
    mode("1080PsF 29.97fps", 1920, 1080, 2, 5, 4, 2),
    mode("1080PsF 30fps", 1920, 1080, 2, 4, 4, 2),
    mode("1080p 23.98fps", 1920, 1080, 2, 2, 3, 2),
    mode("1080p 24fps", 1920, 1080, 2, 1, 3, 2),
    mode("1080p 25fps", 1920, 1080, 2, 3, 3, 2),
    mode("1080p 29.97fps", 1920, 1080, 2, 5, 3, 2),
    mode("1080p 30fps", 1920, 1080, 2, 4, 3, 2),
    mode("1080p 50fps", 1920, 1080, 2, 6, 3, 2),
    mode("1080p 59.94fps", 1920, 1080, 2, 8, 3, 2),
    mode("1080p 60fps", 1920, 1080, 2, 7, 3, 2),
};

const MatroxModeGroup kMatroxModeGroups[7] = {
    {6, 8, 8}, {9, 11, 11}, {12, 14, 14}, {15, 19, 19}, {20, 24, 24}, {25, 26, 26}, {27, 27, 27},
};

} // namespace tables

FrameRateMatch findStandardFrameRate(double fps, double tolerance)
{
    for (int i = 0; i < tables::kFrameRateCount; ++i)
        if (std::fabs(tables::kFrameRates[i].fps - fps) < tolerance)
            return {tables::kFrameRates[i].code, i};
    return {0, tables::kFrameRateCount};
}

bool getStandardFrameRate(int code, double* fps, int* numerator, int* denominator, const char** label)
{
    for (const tables::FrameRate& row : tables::kFrameRates) {
        if (row.code != code)
            continue;
        if (fps)
            *fps = row.fps;
        if (numerator)
            *numerator = row.numerator;
        if (denominator)
            *denominator = row.denominator;
        if (label)
            *label = row.label;
        return true;
    }
    return false;
}

int languageIndex(const char* code)
{
    if (!code)
        return 0;
    for (int i = 0; i < 2; ++i)
        if (std::strcmp(tables::kLanguages[i].code, code) == 0)
            return i;
    return 0;
}
