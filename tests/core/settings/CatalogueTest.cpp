// The key catalogue: every key reads and writes through its file, with its stored form and
// default; hot keys, crash lists and per-device records.
#include "SettingsTestSupport.h"
#include "core/settings/PublishAddresses.h"
#include "core/settings/Sections.h"
#include "core/text/Base64Xml.h"
#include "core/text/CredentialScrambler.h"
#include "os/Keyring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <type_traits>
#include <sstream>

using settings::SettingsBase;
using settings::SettingType;

namespace {

std::vector<std::string> sectionsOf(const char* list)
{
    std::istringstream in(list);
    std::vector<std::string> out;
    for (std::string s; in >> s;)
        out.push_back(s);
    return out;
}

// A value of each type that differs from every default.
template <class V> V sampleValue();
template <> bool sampleValue<bool>() { return true; }
template <> int sampleValue<int>() { return -1234; }
template <> unsigned sampleValue<unsigned>() { return 4000000000u; }
template <> double sampleValue<double>() { return 29.97; }
template <> std::string sampleValue<std::string>() { return "a<b>&\"c\" \xc3\xa9/x"; }

struct Accessor {
    const char* key;
    const char* sections;
    SettingType type;
    void (*write)(SettingsBase&);       // stores the sample value through the setter
    bool (*readsBack)(SettingsBase&);   // the getter gives the sample value
};

template <class V> bool sameValue(const V& a, const V& b)
{
    if constexpr (std::is_same_v<V, double>)
        return std::abs(a - b) < 1e-5;
    else
        return a == b;
}

#define STREVIX_SETTING(Get, Set, key, sections, Type, Read, Write, Def)                               \
    {key, sections, SettingType::Type,                                                                \
     [](SettingsBase& s) { s.Set(sampleValue<settings::SettingValue<SettingType::Type>>()); },        \
     [](SettingsBase& s) { return sameValue(s.Get(), sampleValue<settings::SettingValue<SettingType::Type>>()); }},
const Accessor kAccessors[] = {
#include "core/settings/SettingsKeys.def"
};
#undef STREVIX_SETTING

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { keyring = std::make_shared<os::MemoryKeyring>(); }

    std::shared_ptr<SettingsBase> open(const std::string& section, bool reload = false)
    {
        auto s = std::make_shared<settings::GlobalSettings>();
        s->init(dir.file("c.xml"), section);
        s->setKeyring(keyring);
        if (reload)
            s->reload();
        else
            s->load();
        return s;
    }

    TempFolder dir;
    std::shared_ptr<os::MemoryKeyring> keyring;
};

TEST_F(CatalogueTest, EveryKeyRoundTripsThroughItsFile)
{
    EXPECT_EQ(settings::kKeyCatalogueSize, int(std::size(kAccessors)));
    std::set<std::string> seen;
    for (const Accessor& a : kAccessors) {
        for (const std::string& section : sectionsOf(a.sections)) {
            EXPECT_TRUE(seen.insert(section + "/" + a.key).second) << "listed twice: " << a.key;
            auto writer = open(section);
            a.write(*writer);
            EXPECT_TRUE(a.readsBack(*writer)) << a.key << " in " << section;
            ASSERT_TRUE(writer->save());
            EXPECT_TRUE(a.readsBack(*open(section, true))) << a.key << " in " << section << " after reload";
        }
    }
    const std::string file = readFile(dir.file("c.xml"));
    EXPECT_NE(file.find("<tcp_time_out>-1234</tcp_time_out>"), std::string::npos);
    EXPECT_NE(file.find("<Sharpness>-1234</Sharpness>"), std::string::npos);
}

TEST_F(CatalogueTest, SecretKeysNeverReachTheFile)
{
    auto g = open("global");
    g->setPassword("hunter2");
    g->setProdP("p-secret");
    g->setProdU("p-user");
    g->setUserName("alice");
    ASSERT_TRUE(g->save());
    const std::string file = readFile(dir.file("c.xml"));
    for (const char* text : {"hunter2", "p-secret", "p-user", "<password", "<prodP", "<prodU"})
        EXPECT_EQ(file.find(text), std::string::npos) << text;
    EXPECT_EQ(file.find("alice"), std::string::npos) << "the user name is stored scrambled";
    EXPECT_EQ(keyring->contents().at("password"), "hunter2");
    EXPECT_EQ(open("global", true)->getPassword(), "hunter2");
    g->setPassword("");
    EXPECT_EQ(keyring->contents().count("password"), 0u);
}

// A damaged file set aside keeps no secret: the password goes to the keyring when the keyring
// holds none, and is dropped when it holds a newer one.
TEST_F(CatalogueTest, DamagedFileIsSetAsideWithoutItsSecrets)
{
    struct Case {
        const char* inKeyring; // empty: none
        const char* expected;
    };
    for (const Case& c : {Case{"", "from-damaged"}, Case{"newer", "newer"}}) {
        SCOPED_TRACE(c.inKeyring);
        TempFolder folder;
        keyring = std::make_shared<os::MemoryKeyring>();
        if (*c.inKeyring)
            keyring->set("password", c.inKeyring);
        const std::string scrambled = scrambleCredential("from-damaged");
        // Truncated in the middle of the file: it cannot be parsed.
        const std::string damaged = "<?xml version=\"1.0\"?>\n<settings>\n\t<global><password>" + scrambled +
                                    "</password><prodP>p&amp;secret</prodP><prodU><![CDATA[p-user]]></prodU><user_name>x</use";
        writeFile(folder.file("g.xml"), damaged);
        auto g = std::make_shared<SettingsBase>();
        g->init(folder.file("g.xml"), "global");
        g->setKeyring(keyring);
        g->load();
        ASSERT_TRUE(fileExists(folder.file("g.xml.bad")));
        const std::string copy = readFile(folder.file("g.xml.bad"));
        for (const std::string& text : {scrambled, std::string("secret"), std::string("p-user")})
            EXPECT_EQ(copy.find(text), std::string::npos) << text << " in " << copy;
        EXPECT_NE(copy.find("<user_name>x</use"), std::string::npos) << "the rest of the file is kept";
        EXPECT_EQ(g->getPassword(), c.expected);
        EXPECT_EQ(unscrambleCredential(scrambled), "from-damaged");
        if (!*c.inKeyring) {
            EXPECT_EQ(g->getProdP(), "p&secret");
            EXPECT_EQ(g->getProdU(), "p-user");
        }
    }
}

struct StoredForm {
    const char* section;
    void (*write)(SettingsBase&);
    const char* key;
    const char* stored;
};
class StoredFormTest : public CatalogueTest, public ::testing::WithParamInterface<StoredForm> {};
TEST_P(StoredFormTest, WriterStoresThisText)
{
    auto s = open(GetParam().section);
    GetParam().write(*s);
    EXPECT_EQ(s->getValue(GetParam().key), GetParam().stored);
}
INSTANTIATE_TEST_SUITE_P(
    Forms, StoredFormTest,
    ::testing::Values(
        StoredForm{"general", [](SettingsBase& s) { s.setFramesPerSecond(25); }, "frames_per_second", "25000"},
        StoredForm{"general", [](SettingsBase& s) { s.setFramesPerSecond(29.9999); }, "frames_per_second", "29999"},
        StoredForm{"general", [](SettingsBase& s) { s.setFramesPerSecond(29.97); }, "frames_per_second", "29970"},
        StoredForm{"global", [](SettingsBase& s) { s.setAudioVolume(0.123456); }, "AudioVolume", "12346"},
        StoredForm{"global", [](SettingsBase& s) { s.setAudioVolCam(unsigned(-1)); }, "AudioVolCam", "4294967295"},
        StoredForm{"global", [](SettingsBase& s) { s.setSavetofile(false); }, "savetofile", "false"},
        StoredForm{"global", [](SettingsBase& s) { s.setColorLumaFactor(1.25); }, "color_luma_factor", "1.25"},
        StoredForm{"global", [](SettingsBase& s) { s.setVideoSaveFolder("/v"); }, "video_save_folder",
                   "L3Y="}));

TEST_F(CatalogueTest, StoredFormsReadBack)
{
    writeFile(dir.file("c.xml"),
              settingsXml("general", "<frames_per_second>29970</frames_per_second>") );
    auto general = open("general");
    EXPECT_DOUBLE_EQ(general->getFramesPerSecond(), 29.97);
    auto global = open("global");
    // a file without the master volume plays at unity, not silence
    EXPECT_DOUBLE_EQ(global->getAudioVolume(), 1.0);
    global->setAudioVolume(0.0);
    EXPECT_DOUBLE_EQ(global->getAudioVolume(), 0.0) << "a stored silence stays silence";
    global->setAudioVolume(0.123456);
    EXPECT_NEAR(global->getAudioVolume(), 0.12346, 1e-12);
    global->setText("user_name", scrambleCredential("bob"));
    EXPECT_EQ(global->getUserName(), "bob");
    global->setText("effect_background_image_path", encodeBase64Xml(std::string("/img/a.png")));
    EXPECT_EQ(global->getEffectBackgroundImagePath(), "/img/a.png");
}

TEST_F(CatalogueTest, DefaultsAreWrittenForKeysWithOne)
{
    auto g = open("global");
    EXPECT_EQ(g->getTcpTimeOut(), 20000);
    EXPECT_TRUE(g->isModified());
    EXPECT_EQ(g->getLanguageId(), "eng");
    EXPECT_EQ(g->getUvmeterMinimum(), -90);
    EXPECT_DOUBLE_EQ(g->getColorGeneralFactor(), 1.0);
    ASSERT_TRUE(g->save());
    const std::string file = readFile(dir.file("c.xml"));
    EXPECT_NE(file.find("<tcp_time_out>20000</tcp_time_out>"), std::string::npos);
    EXPECT_NE(file.find("<color_general_factor>1</color_general_factor>"), std::string::npos);

    auto general = open("general");
    EXPECT_EQ(general->getWidgetWidth(), 0);
    EXPECT_FALSE(general->isModified());
    ASSERT_TRUE(general->save());
    EXPECT_NE(readFile(dir.file("c.xml")).find("<widget_width></widget_width>"), std::string::npos);
}

TEST_F(CatalogueTest, VideoBitrateHasItsDefaultOnlyInOn2)
{
    EXPECT_EQ(open("h264")->getVideoBitrate(), 0);
    auto on2 = open("on2");
    EXPECT_EQ(on2->getVideoBitrate(), -1);
    EXPECT_EQ(on2->getValue("video_bitrate"), "-1");
    EXPECT_EQ(on2->getSharpness(), -1);
}

struct HotKeyCase {
    const char* stored;
    const char* mod;
    int key;
    unsigned modifiers;
    const char* rewritten; // nullptr: left as it was
};
class HotKeyTest : public CatalogueTest, public ::testing::WithParamInterface<HotKeyCase> {};
TEST_P(HotKeyTest, LoadsEachStoredForm)
{
    std::string inner = std::string("<SH_STOP>") + GetParam().stored + "</SH_STOP>";
    if (GetParam().mod)
        inner += std::string("<SH_STOP_mod>") + GetParam().mod + "</SH_STOP_mod>";
    writeFile(dir.file("c.xml"), settingsXml("global", inner));
    auto g = open("global");
    const settings::HotKeyEntry row = g->loadHotKey("SH_STOP");
    EXPECT_EQ(row.key, GetParam().key);
    EXPECT_EQ(row.modifiers, GetParam().modifiers);
    EXPECT_EQ(row.defaultKey, GetParam().key);
    EXPECT_EQ(row.defaultModifiers, GetParam().modifiers);
    EXPECT_EQ(g->getValue("SH_STOP"), GetParam().rewritten ? GetParam().rewritten : GetParam().stored);
    EXPECT_EQ(g->isModified(), GetParam().rewritten != nullptr);
}
INSTANTIATE_TEST_SUITE_P(Forms, HotKeyTest,
                         ::testing::Values(HotKeyCase{"35 67108864 35 67108864", nullptr, 35, 67108864u, nullptr},
                                           HotKeyCase{"35", "67108864", 35, 67108864u, "35 67108864 35 67108864"},
                                           HotKeyCase{"35 67108864", nullptr, 35, 67108864u,
                                                      "35 67108864 35 67108864"},
                                           HotKeyCase{"", nullptr, 0, 0u, nullptr},
                                           HotKeyCase{"1 2 3", nullptr, 0, 0u, nullptr}));

TEST_F(CatalogueTest, HotKeyTableFillsItsTwelveRows)
{
    auto g = open("global");
    std::vector<settings::HotKeyEntry> rows(settings::kHotKeyRows);
    for (int i = 0; i < settings::kHotKeyRows; ++i) {
        rows[std::size_t(i)].key = 100 + i;
        rows[std::size_t(i)].modifiers = 0x02000000u;
    }
    g->saveHotKeys(rows);
    EXPECT_EQ(g->getValue("SH_HUD_POSITION"), "118 33554432 0 0");
    const auto loaded = g->loadHotKeys();
    ASSERT_EQ(loaded.size(), 19u);
    for (int i : {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 17, 18})
        EXPECT_EQ(loaded[std::size_t(i)].key, 100 + i) << i;
    for (int i : {4, 5, 6, 7, 14, 15, 16})
        EXPECT_EQ(loaded[std::size_t(i)].key, 0) << i;
}

TEST_F(CatalogueTest, CrashListsAreSavedAtOnce)
{
    auto g = open("global");
    g->addCrashedCamera("usb#1", "Cam One");
    g->addCrashedCamera("usb#2", "Cam Two");
    EXPECT_TRUE(open("global", true)->isCrashedCamera("usb#2"));
    EXPECT_FALSE(g->isCrashedCamera("usb#"));
    const std::string before = readFile(dir.file("c.xml"));
    g->removeCrashedCamera("usb#9");
    EXPECT_EQ(readFile(dir.file("c.xml")), before);
    g->removeCrashedCamera("usb#1");
    auto again = open("global", true);
    std::vector<std::string> ids, names;
    again->getCrashedCameraLists(ids, names);
    EXPECT_EQ(ids, std::vector<std::string>{"usb#2"});
    EXPECT_EQ(names, std::vector<std::string>{"Cam Two"});
}

TEST_F(CatalogueTest, CrashListWithFewerNamesThanIds)
{
    writeFile(dir.file("c.xml"), settingsXml("global", "<camera_crash_id><id>a</id><id>b</id></camera_crash_id>"
                                                       "<camera_crash_name><name>A</name></camera_crash_name>"));
    auto g = open("global");
    g->removeCrashedCamera("b");
    std::vector<std::string> ids, names;
    g->getCrashedCameraLists(ids, names);
    EXPECT_EQ(ids, std::vector<std::string>{"a"});
    EXPECT_EQ(names, std::vector<std::string>{"A"});
}

TEST_F(CatalogueTest, DeviceRecords)
{
    auto g = open("global");
    int left = 5, right = 5;
    g->getSdiAudioChannels("dev", left, right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
    g->setSdiAudioChannels("dev", 3, -4);
    g->setCameraConfig("dev", "cfg:1");
    EXPECT_FALSE(g->isModified());
    ASSERT_TRUE(g->save());
    auto again = open("global", true);
    again->getSdiAudioChannels("dev", left, right);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(right, -4);
    EXPECT_EQ(again->getCameraConfig("dev"), "cfg:1");
    EXPECT_EQ(again->getCameraConfig("other"), "");
}

TEST_F(CatalogueTest, PublishingAddressesDecode)
{
    EXPECT_EQ(getPublishServerUrl().rfind("rtmp://", 0), 0u);
    EXPECT_EQ(getTestPublishServerUrl().rfind("rtmp://", 0), 0u);
    auto g = open("global");
    g->setPublishToTestServer(false);
    const std::string production = g->getLanPublishServerUrl();
    g->setPublishToTestServer(true);
    EXPECT_NE(g->getLanPublishServerUrl(), production);
    EXPECT_EQ(production.rfind("rtmp://", 0), 0u);
    // An installation's own render server replaces both built-in ones.
    g->setLanPublishServer("rtmp://10.1.2.3:1936/live");
    EXPECT_EQ(g->getLanPublishServerUrl(), "rtmp://10.1.2.3:1936/live");
    g->setPublishToTestServer(false);
    EXPECT_EQ(g->getLanPublishServerUrl(), "rtmp://10.1.2.3:1936/live");
    g->setLanPublishServer("");
    EXPECT_EQ(g->getLanPublishServerUrl(), production);
}

} // namespace
