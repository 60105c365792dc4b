#pragma once
// Each row of the key catalogue (SettingsKeys.def) as a constant, named after the row's getter:
// its key, the sections it is listed for and its accessor pair. Code that ties something to a
// row of the catalogue (a window's control) names the row here instead of writing its key and
// its accessors again.
#include "core/settings/SettingsBase.h"

namespace settings {

template <SettingType T> struct KeyRow {
    using Value = SettingValue<T>;
    const char* key;
    const char* sections; // blank-separated section names
    Value (SettingsBase::*get)();
    void (SettingsBase::*set)(const Value&);
};

namespace keyrow {
#define STREVIX_SETTING(Get, Set, key, sections, Type, Read, Write, Def) \
    inline constexpr KeyRow<SettingType::Type> Get{key, sections, &SettingsBase::Get, &SettingsBase::Set};
#include "core/settings/SettingsKeys.def"
#undef STREVIX_SETTING
} // namespace keyrow

} // namespace settings
