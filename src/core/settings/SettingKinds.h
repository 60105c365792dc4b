#pragma once

#include <string>

namespace settings {

// Value types and stored forms of the key catalogue (SettingsKeys.def).
enum class SettingType { Bool, Int, Uint, Double, Text, Fps, Volume, Scrambled, Base64, Secret };
enum class ReadForm { Plain, Defaulted, On2Defaulted };
enum class WriteForm { Mark, Quiet };

template <SettingType> struct SettingTraits;
template <> struct SettingTraits<SettingType::Bool> { using type = bool; };
template <> struct SettingTraits<SettingType::Int> { using type = int; };
template <> struct SettingTraits<SettingType::Uint> { using type = unsigned; };
template <> struct SettingTraits<SettingType::Double> { using type = double; };
template <> struct SettingTraits<SettingType::Fps> { using type = double; };
template <> struct SettingTraits<SettingType::Volume> { using type = double; };
template <> struct SettingTraits<SettingType::Text> { using type = std::string; };
template <> struct SettingTraits<SettingType::Scrambled> { using type = std::string; };
template <> struct SettingTraits<SettingType::Base64> { using type = std::string; };
template <> struct SettingTraits<SettingType::Secret> { using type = std::string; };

template <SettingType T> using SettingValue = typename SettingTraits<T>::type;

// One row of the catalogue as data.
struct KeyInfo {
    const char* key;
    const char* sections; // blank-separated section names
    SettingType type;
    ReadForm read;
    WriteForm write;
};
extern const KeyInfo kKeyCatalogue[];
extern const int kKeyCatalogueSize;

// The row of key in section, or nullptr.
const KeyInfo* findKeyInfo(const std::string& key, const std::string& section);

} // namespace settings
