// The accessors of the key catalogue, generated from SettingsKeys.def.
#include "core/settings/SettingsBase.h"

#include "core/settings/Conversions.h"
#include "core/text/Base64Xml.h"
#include "core/text/CredentialScrambler.h"
#include "os/StringUtils.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace settings {

const KeyInfo kKeyCatalogue[] = {
#define STREVIX_SETTING(Get, Set, key, sections, Type, Read, Write, Def) \
    {key, sections, SettingType::Type, ReadForm::Read, WriteForm::Write},
#include "core/settings/SettingsKeys.def"
#undef STREVIX_SETTING
};
const int kKeyCatalogueSize = int(sizeof(kKeyCatalogue) / sizeof(kKeyCatalogue[0]));

const KeyInfo* findKeyInfo(const std::string& key, const std::string& section)
{
    for (const KeyInfo& info : kKeyCatalogue) {
        if (key != info.key)
            continue;
        const std::string sections = std::string(" ") + info.sections + " ";
        if (sections.find(" " + section + " ") != std::string::npos)
            return &info;
    }
    return nullptr;
}

namespace {

// value * scale as an integer, truncated toward zero; a product within a millionth of an
// integer counts as that integer, so 29.97 frames per second is stored as 29970 and not 29969.
int scaledTruncated(double value, double scale)
{
    const double product = value * scale;
    const double nearest = std::nearbyint(product);
    const double result = std::fabs(product - nearest) < 1e-6 ? nearest : std::trunc(product);
    if (!(result > double(INT_MIN)))
        return INT_MIN;
    if (!(result < double(INT_MAX)))
        return INT_MAX;
    return int(result);
}

int clampedInt(double value)
{
    if (!(value > double(INT_MIN)))
        return INT_MIN;
    if (!(value < double(INT_MAX)))
        return INT_MAX;
    return int(value);
}

} // namespace

void SettingsBase::storeText(const char* key, WriteForm form, const std::string& text)
{
    if (form == WriteForm::Quiet)
        setTextQuiet(key, text);
    else
        setText(key, text);
}

template <SettingType T>
SettingValue<T> SettingsBase::readSetting(const char* key, ReadForm form, const SettingValue<T>& def)
{
    const bool defaulted = form == ReadForm::Defaulted || (form == ReadForm::On2Defaulted && m_section == "on2");
    if constexpr (T == SettingType::Bool)
        return defaulted ? getBool(key, def) : stringToBool(getValue(key), false);
    else if constexpr (T == SettingType::Int)
        return defaulted ? getInt(key, def) : stringToInt(getValue(key), 0);
    else if constexpr (T == SettingType::Uint) {
        // A missing device volume reads as its catalogue default (unity, not silence).
        const std::string text = getValue(key);
        return text.empty() ? def : stringToUnsigned(text, 0);
    }
    else if constexpr (T == SettingType::Double)
        return defaulted ? getDouble(key, def) : stringToDouble(getValue(key), 0.0);
    else if constexpr (T == SettingType::Text)
        return defaulted ? getString(key, def) : getValue(key);
    else if constexpr (T == SettingType::Fps)
        return stringToInt(getValue(key), 0) * 0.001;
    else if constexpr (T == SettingType::Volume) {
        // A missing volume reads as its catalogue default (AudioVolume: unity, not silence).
        const std::string text = getValue(key);
        return text.empty() ? def : stringToDouble(text, 0.0) * 0.00001;
    }
    else if constexpr (T == SettingType::Scrambled) {
        if (auto held = sessionValue(key))
            return *held;
        return unscrambleCredential(getValue(key));
    }
    else if constexpr (T == SettingType::Base64)
        return decodeBase64Xml(getValue(key));
    else
        return getSecret(key);
}

template <SettingType T>
void SettingsBase::writeSetting(const char* key, WriteForm form, const SettingValue<T>& value)
{
    if constexpr (T == SettingType::Bool)
        storeText(key, form, boolToStdString(value));
    else if constexpr (T == SettingType::Int)
        storeText(key, form, intToStdString(value));
    else if constexpr (T == SettingType::Uint)
        storeText(key, form, intToText(int(value)));
    else if constexpr (T == SettingType::Double)
        storeText(key, form, doubleToString(value));
    else if constexpr (T == SettingType::Text)
        storeText(key, form, value);
    else if constexpr (T == SettingType::Fps)
        storeText(key, form, intToStdString(scaledTruncated(value, 1000.0)));
    else if constexpr (T == SettingType::Volume)
        storeText(key, form, intToStdString(clampedInt(value * 100000.0 + 0.5)));
    else if constexpr (T == SettingType::Scrambled) {
        dropSessionValue(key);
        storeText(key, form, scrambleCredential(value));
    }
    else if constexpr (T == SettingType::Base64)
        storeText(key, form, encodeBase64Xml(value));
    else
        setSecret(key, value);
}

#define STREVIX_SETTING(Get, Set, key, sections, Type, Read, Write, Def)                                    \
    SettingValue<SettingType::Type> SettingsBase::Get()                                                     \
    {                                                                                                       \
        return readSetting<SettingType::Type>(key, ReadForm::Read,                                          \
                                              []() -> SettingValue<SettingType::Type> { return Def; }());   \
    }                                                                                                       \
    void SettingsBase::Set(const SettingValue<SettingType::Type>& value)                                    \
    {                                                                                                       \
        writeSetting<SettingType::Type>(key, WriteForm::Write, value);                                      \
    }
#include "core/settings/SettingsKeys.def"
#undef STREVIX_SETTING

} // namespace settings
