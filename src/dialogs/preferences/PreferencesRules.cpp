#include "dialogs/preferences/PreferencesRules.h"

#include <cmath>

namespace prefs {

int typedNumber(const QString& text, bool* ok)
{
    bool parsed = false;
    const int value = text.trimmed().toInt(&parsed);
    if (ok)
        *ok = parsed;
    return parsed ? value : 0;
}

int roundToEven(double value)
{
    return 2 * static_cast<int>(std::floor(value / 2.0 + 0.5));
}

int ceilToEven(double value)
{
    // A ratio such as 16/9 leaves a hair above a whole number (1280 / (16/9) = 720.0000001).
    const double whole = std::ceil(value - 1e-9);
    const int n = static_cast<int>(whole);
    return n % 2 == 0 ? n : n + 1;
}

namespace {
TypedSize clampTyped(int value, int largest, int smallest)
{
    if (value > largest)
        return {largest, true};
    if (value < 1)
        return {smallest, true};
    return {value, false};
}
} // namespace

TypedSize clampTypedWidth(int width)
{
    return clampTyped(width, kMaxWidth, kMinWidth);
}

TypedSize clampTypedHeight(int height)
{
    return clampTyped(height, kMaxHeight, kMinHeight);
}

OutputSize fitHeightToWidth(int width, double ratio, bool is16x9)
{
    if (ratio <= 0.0)
        ratio = 1.0;
    const int height = width == 848 && is16x9 ? 480 : roundToEven(width / ratio);
    if (height > kMaxHeight)
        return {roundToEven(ratio * kMaxHeight), kMaxHeight};
    return {width, height};
}

OutputSize fitWidthToHeight(int height, double ratio, bool is16x9)
{
    if (ratio <= 0.0)
        ratio = 1.0;
    const int width = height == 480 && is16x9 ? 848 : roundToEven(height * ratio);
    if (width > kMaxWidth)
        return {kMaxWidth, roundToEven(kMaxWidth / ratio)};
    return {width, height};
}

int levelHeightFor(int width, AspectCode code)
{
    if (width == 848 && code == Aspect16x9)
        return 480;
    return ceilToEven(width / (code == Aspect16x9 ? kRatio16x9 : kRatio4x3));
}

AspectMatch matchAspect(int width, int height)
{
    const double ratio = width == 0 || height == 0 ? 1.0 : double(width) / double(height);
    if (std::fabs(ratio - kRatio4x3) <= 0.01)
        return {Aspect4x3, kRatio4x3};
    if (std::fabs(ratio - kRatio16x9) <= 0.01 || (width == 848 && height == 480))
        return {Aspect16x9, kRatio16x9};
    return {AspectCustom, ratio};
}

double presetRatio(AspectCode code, double customRatio)
{
    switch (code) {
    case Aspect4x3:
        return kRatio4x3;
    case Aspect16x9:
        return kRatio16x9;
    default:
        return customRatio;
    }
}

QString customAspectText(const QString& custom, double ratio)
{
    return custom + QString(" (%1:1)").arg(ratio, 0, 'f', 2);
}

QString frameRateText(double rate)
{
    if (std::fabs(rate - std::round(rate)) < 0.001)
        return QString::number(rate, 'f', 0);
    return QString::number(rate, 'f', 2);
}

double clampFrameRate(double rate, bool* clamped)
{
    bool out = false;
    if (!(rate >= kMinFrameRate)) { // NaN too
        rate = kMinFrameRate;
        out = true;
    } else if (rate > kMaxFrameRate) {
        rate = kMaxFrameRate;
        out = true;
    }
    if (clamped)
        *clamped = out;
    return rate;
}

std::vector<int> audioBitrates(int sampleRate, int channels)
{
    const bool mono = channels == 1;
    if (channels != 1 && channels != 2)
        return {};
    switch (sampleRate) {
    case 11025:
        return mono ? std::vector<int>{12, 16, 18, 20} : std::vector<int>{18, 20, 24, 32};
    case 22050:
        return mono ? std::vector<int>{12, 16, 24, 32, 40, 48} : std::vector<int>{32, 40, 48, 56};
    case 44100:
    case 48000:
        return mono ? std::vector<int>{32, 48, 56, 64, 80, 96, 112, 128}
                    : std::vector<int>{64, 80, 96, 112, 128, 160, 192, 224, 320};
    case 96000:
        return mono ? std::vector<int>{48, 56, 64, 80, 96, 112, 128, 160}
                    : std::vector<int>{80, 96, 112, 128, 160, 192, 224, 320};
    default:
        return {};
    }
}

bool isSetHotKey(const HotKeyCode& code)
{
    return code.key != 0 && code.key != -1;
}

std::pair<int, int> firstHotKeyConflict(const std::vector<HotKeyCode>& codes)
{
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (!isSetHotKey(codes[i]))
            continue;
        for (std::size_t j = i + 1; j < codes.size(); ++j) {
            if (codes[j].key == codes[i].key && codes[j].modifiers == codes[i].modifiers)
                return {int(i), int(j)};
        }
    }
    return {-1, -1};
}

OutputSize croppingRatioParts(AspectCode code, int typedWidth, int typedHeight)
{
    if (code == Aspect4x3)
        return {4, 3};
    if (code == Aspect16x9)
        return {16, 9};
    return {typedWidth, typedHeight};
}

} // namespace prefs
