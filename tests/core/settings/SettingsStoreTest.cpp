// The settings store: files, keys, typed reads, lists, records, copies, saving and bad files.
#include "SettingsTestSupport.h"
#include "core/settings/Sections.h"
#include "core/settings/XMLManager.h"
#include "tests/core/support/LogCapture.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <atomic>
#include <cerrno>
#include <thread>

using settings::GeneralSettings;
using settings::GlobalSettings;
using settings::GameCaptureSettings;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    template <class Section = GlobalSettings>
    std::shared_ptr<Section> section(const std::string& file, const std::string& name, bool load = true)
    {
        auto s = std::make_shared<Section>();
        s->init(dir.file(file), name);
        if (load)
            s->load();
        return s;
    }
    std::shared_ptr<GlobalSettings> reloaded(const std::string& file, const std::string& name)
    {
        auto s = section(file, name, false);
        s->reload();
        return s;
    }

    TempFolder dir;
};

int xmllintCheck(const std::string& path)
{
    const std::string command = "xmllint --noout '" + path + "' 2>/dev/null";
    return std::system(command.c_str());
}

TEST_F(SettingsStoreTest, GoldenFileRoundTripKeepsLayoutCommentsAndCdata)
{
    const std::string golden = readFile(std::string(STREVIX_TEST_SOURCE_DIR) + "/fixtures/golden_global.xml");
    ASSERT_FALSE(golden.empty());
    writeFile(dir.file("g.xml"), golden);
    auto global = section("g.xml", "global");
    auto game = section<GameCaptureSettings>("g.xml", "gamecapture");
    EXPECT_EQ(global->version(), "20.2.61");
    EXPECT_EQ(global->getValue("capture_device"), "caf\xc3\xa9 & cam");
    EXPECT_EQ(global->getValue("SWFAppURL"), "http://example.invalid/app?a=1&b=<2>");
    EXPECT_TRUE(game->getInteractive());
    ASSERT_TRUE(global->save());

    const std::string saved = readFile(dir.file("g.xml"));
    EXPECT_EQ(saved, golden);
    EXPECT_EQ(saved.rfind("<?xml version=\"1.0\"?>\n", 0), 0u);
    EXPECT_NE(static_cast<unsigned char>(saved[0]), 0xEF) << "no byte-order mark";
    EXPECT_EQ(xmllintCheck(dir.file("g.xml")), 0);
    // Saving again without changes writes the same bytes.
    ASSERT_TRUE(game->save());
    EXPECT_EQ(readFile(dir.file("g.xml")), golden);
}

TEST_F(SettingsStoreTest, MissingFileStartsEmptyAndSaveCreatesIt)
{
    auto global = section("new.xml", "global");
    EXPECT_EQ(global->version(), "");
    EXPECT_EQ(global->getValue("k"), "");
    EXPECT_FALSE(global->isModified()) << "a read that creates an empty element does not modify";
    global->setText("x", "1");
    ASSERT_TRUE(global->save());
    EXPECT_FALSE(global->isModified());
    EXPECT_EQ(readFile(dir.file("new.xml")),
              "<?xml version=\"1.0\"?>\n<settings>\n\t<global>\n\t\t<k></k>\n\t\t<x>1</x>\n\t</global>\n</settings>\n");
    EXPECT_EQ(xmllintCheck(dir.file("new.xml")), 0);
}

TEST_F(SettingsStoreTest, TypedReadsWriteTheirDefaultOnlyForMissingKeys)
{
    writeFile(dir.file("t.xml"), settingsXml("global", "<bad>abc</bad><empty></empty><flag>no</flag>"));
    auto g = section("t.xml", "global");
    EXPECT_EQ(g->getInt("missing", 7), 7);
    EXPECT_TRUE(g->isModified());
    EXPECT_EQ(g->getValue("missing"), "7");

    auto h = reloaded("t.xml", "global");
    EXPECT_EQ(h->getInt("bad", 7), 0) << "present but unreadable: no default";
    EXPECT_EQ(h->getValue("bad"), "abc");
    EXPECT_FALSE(h->isModified());
    EXPECT_EQ(h->getDouble("empty", 2.5), 2.5) << "an empty element counts as missing";
    EXPECT_EQ(h->getValue("empty"), "2.5");
    EXPECT_FALSE(h->getBool("flag", true));
    EXPECT_EQ(h->getString("s", "x"), "x");
    EXPECT_EQ(h->getString("s2", ""), "");
}

TEST_F(SettingsStoreTest, EmptyDefaultAndUnchangedTextLeaveModifiedClear)
{
    auto g = section("m.xml", "global");
    g->setText("k", "");
    EXPECT_FALSE(g->isModified());
    g->setText("a", "1");
    ASSERT_TRUE(g->save());
    g->setText("a", "1");
    EXPECT_FALSE(g->isModified());
    g->setTextQuiet("a", "2");
    EXPECT_FALSE(g->isModified());
    g->setText("a", "3");
    EXPECT_TRUE(g->isModified());
}

TEST_F(SettingsStoreTest, SectionsOfOneFileShareTheDocument)
{
    auto global = section("s.xml", "global");
    auto game = section<GameCaptureSettings>("s.xml", "gamecapture");
    global->setText("g", "1");
    game->setText("c", "2");
    ASSERT_TRUE(game->save());
    auto again = reloaded("s.xml", "global");
    EXPECT_EQ(again->getValue("g"), "1");
    EXPECT_EQ(section<GameCaptureSettings>("s.xml", "gamecapture")->getValue("c"), "2");
}

TEST_F(SettingsStoreTest, ElementHoldingChildElementsReadsEmptyAndKeepsWrittenTextFirst)
{
    writeFile(dir.file("c.xml"), settingsXml("gamecapture", "<interactive><name>a.exe</name></interactive>"));
    auto game = section<GameCaptureSettings>("c.xml", "gamecapture");
    EXPECT_FALSE(game->getInteractive());
    game->setInteractive(true);
    EXPECT_TRUE(game->getInteractive());
    EXPECT_EQ(game->getValueList("interactive", "name"), std::vector<std::string>{"a.exe"});
    ASSERT_TRUE(game->save());
    EXPECT_TRUE(reloaded("c.xml", "gamecapture")->getBool("interactive", false));
}

TEST_F(SettingsStoreTest, ListsAreReplacedAndReadInOrder)
{
    auto g = section("l.xml", "global");
    g->setList("camera_crash_id", "id", {});
    EXPECT_TRUE(g->getValueList("camera_crash_id", "id").empty());
    g->setList("camera_crash_id", "id", {"a", "", "c"});
    g->setList("camera_crash_id", "id", {"x", "y"});
    EXPECT_EQ(g->getValueList("camera_crash_id", "id"), (std::vector<std::string>{"x", "y"}));
    ASSERT_TRUE(g->save());
    const std::string file = readFile(dir.file("l.xml"));
    EXPECT_EQ(file.find("<camera_crash_id>"), file.rfind("<camera_crash_id>")) << "one list element";
}

TEST_F(SettingsStoreTest, KeyedRecordsAppendIdFirstAndChangeOnlyTheirField)
{
    auto g = section("r.xml", "global");
    g->setTextWhere("cam_settings", "cam", "id", "dev/1", "config", "A");
    g->setTextWhere("cam_settings", "cam", "id", "dev'2\"", "config", "B");
    g->setTextWhere("cam_settings", "cam", "id", "dev/1", "config", "C");
    EXPECT_FALSE(g->isModified());
    std::string text;
    g->getTextWhere(text, "cam_settings", "cam", "id", "dev/1", "config");
    EXPECT_EQ(text, "C");
    g->getTextWhere(text, "cam_settings", "cam", "id", "dev'2\"", "config");
    EXPECT_EQ(text, "B") << "an id with quotes is compared as plain text";
    g->getTextWhere(text, "cam_settings", "cam", "id", "dev", "config");
    EXPECT_EQ(text, "");
    ASSERT_TRUE(g->save());
    const std::string file = readFile(dir.file("r.xml"));
    EXPECT_NE(file.find("<cam>\n\t\t\t\t<id>dev/1</id>\n\t\t\t\t<config>C</config>\n\t\t\t</cam>"), std::string::npos);
}

TEST_F(SettingsStoreTest, NestedRecordsAreFoundBelowTheirParent)
{
    writeFile(dir.file("n.xml"),
              settingsXml("global", "<devs><dev><id>d1</id><modes><mode><id>m1</id><w>640</w></mode>"
                                    "<mode><id>m2</id><w>800</w></mode></modes></dev></devs>"));
    auto g = section("n.xml", "global");
    EXPECT_EQ(g->getNestedText("devs", "dev", "id", "d1", "modes", "mode", "id", "m2", "w"), "800");
    EXPECT_EQ(g->getNestedText("devs", "dev", "id", "d1", "modes", "mode", "id", "m9", "w"), "");
    EXPECT_EQ(g->selectNestedNodes("devs", "dev", "id", "d1", "modes", "mode")->size(), 2u);
    EXPECT_TRUE(g->selectNestedNodes("devs", "dev", "id", "none", "modes", "mode")->empty());
}

TEST_F(SettingsStoreTest, CopyFromReplacesTheSectionAndWritesTheFileAtOnce)
{
    writeFile(dir.file("src.xml"), settingsXml("general", "<!--c--><a>1</a><b>2</b>"));
    writeFile(dir.file("dst.xml"), settingsXml("general", "<old>9</old>") );
    auto src = section<GeneralSettings>("src.xml", "general");
    auto dst = section<GeneralSettings>("dst.xml", "general");
    auto h264 = section<GeneralSettings>("dst.xml", "h264");
    h264->setText("x", "1");
    dst->copyFrom(*src);
    EXPECT_TRUE(dst->isModified());
    EXPECT_EQ(dst->getValue("a"), "1");
    EXPECT_EQ(readFile(dir.file("dst.xml")),
              "<?xml version=\"1.0\"?>\n<settings>\n\t<h264>\n\t\t<x>1</x>\n\t</h264>\n\t<general>\n\t\t<!--c-->\n"
              "\t\t<a>1</a>\n\t\t<b>2</b>\n\t</general>\n</settings>\n");
}

TEST_F(SettingsStoreTest, MalformedFileIsKeptAsideAndStartsFromDefaults)
{
    LogCapture capture;
    const std::string truncated = settingsXml("global", "<tcp_time_out>5</tcp_time_out>").substr(0, 50);
    writeFile(dir.file("bad.xml"), truncated);
    writeFile(dir.file("bad.xml.bad"), "earlier copy");
    writeFile(dir.file("good.xml"), settingsXml("global", "<k>v</k>"));
    auto bad = section("bad.xml", "global");
    auto good = section("good.xml", "global");
    EXPECT_EQ(bad->getTcpTimeOut(), 20000);
    EXPECT_EQ(good->getValue("k"), "v");
    EXPECT_EQ(readFile(dir.file("bad.xml.bad")), "earlier copy");
    EXPECT_EQ(readFile(dir.file("bad.xml.bad.1")), truncated);
    bool logged = false;
    for (const std::string& line : capture.infoTexts())
        logged = logged || (line.find("bad.xml is malformed") != std::string::npos &&
                            line.find("bad.xml.bad.1") != std::string::npos);
    EXPECT_TRUE(logged);
    ASSERT_TRUE(bad->save());
    EXPECT_EQ(xmllintCheck(dir.file("bad.xml")), 0);
}

TEST_F(SettingsStoreTest, FileWithAnotherRootIsTreatedAsMalformed)
{
    writeFile(dir.file("root.xml"), "<?xml version=\"1.0\"?>\n<other><global><k>1</k></global></other>\n");
    auto g = section("root.xml", "global");
    EXPECT_EQ(g->getValue("k"), "");
    EXPECT_TRUE(fileExists(dir.file("root.xml.bad")));
    ASSERT_TRUE(g->save());
    EXPECT_EQ(xmllintCheck(dir.file("root.xml")), 0);
}

// 100,000 nested elements in a 700 KB file: kept aside like any damaged file, read as defaults,
// and the next save is as small as the settings it holds.
TEST_F(SettingsStoreTest, ImplausiblyDeepFileIsKeptAsideAndStartsFromDefaults)
{
    LogCapture capture;
    const int depth = 100000;
    std::string nested;
    nested.reserve(std::size_t(depth) * 7);
    for (int i = 0; i < depth; ++i)
        nested += "<a>";
    for (int i = 0; i < depth; ++i)
        nested += "</a>";
    const std::string deep = settingsXml("global", "<tcp_time_out>5</tcp_time_out>" + nested);
    writeFile(dir.file("deep.xml"), deep);
    auto g = section("deep.xml", "global");
    ASSERT_TRUE(fileExists(dir.file("deep.xml.bad")));
    EXPECT_EQ(readFile(dir.file("deep.xml.bad")), deep);
    EXPECT_EQ(g->getTcpTimeOut(), 20000);
    bool logged = false;
    for (const std::string& line : capture.infoTexts())
        logged = logged || line.find("nested more than 64 levels deep") != std::string::npos;
    EXPECT_TRUE(logged);
    ASSERT_TRUE(g->save());
    EXPECT_LT(readFile(dir.file("deep.xml")).size(), 1000u);
}

// A tree grown that deep in memory is written without indenting, at a cost of its size alone.
TEST_F(SettingsStoreTest, ImplausiblyDeepTreeIsSavedWithoutIndenting)
{
    std::string path = "a";
    for (int i = 1; i < 300; ++i)
        path += "/a";
    auto g = section("grown.xml", path);
    g->setText("k", "v");
    ASSERT_TRUE(g->save());
    const std::string written = readFile(dir.file("grown.xml"));
    EXPECT_LT(written.size(), 3000u) << "300 levels indented take 45,000 tabs";
    EXPECT_NE(written.find("<k>v</k>"), std::string::npos);
}

// A file as deep as ours get is read as it is.
TEST_F(SettingsStoreTest, DeepestPlausibleFileIsRead)
{
    std::string open, close;
    for (int i = 0; i < 60; ++i) {
        open += "<a>";
        close += "</a>";
    }
    writeFile(dir.file("nested.xml"), settingsXml("global", "<k>v</k>" + open + "x" + close));
    auto g = section("nested.xml", "global");
    EXPECT_EQ(g->getValue("k"), "v");
    EXPECT_FALSE(fileExists(dir.file("nested.xml.bad")));
}

std::atomic<int> g_writesLeft{0};
ssize_t failingWrite(int fd, const void* data, std::size_t size)
{
    if (g_writesLeft-- > 0)
        return ::write(fd, data, size < 16 ? size : 16);
    errno = ENOSPC;
    return -1;
}

TEST_F(SettingsStoreTest, FailedSaveKeepsTheOldFileAndTheModifiedFlag)
{
    LogCapture capture;
    const std::string original = settingsXml("global", "<k>old</k>");
    writeFile(dir.file("w.xml"), original);
    auto g = section("w.xml", "global");
    g->setText("k", "new");
    g_writesLeft = 2; // a partial write, then a full disk
    settings::XMLManager::setWriteFunction(&failingWrite);
    const bool saved = g->save();
    settings::XMLManager::setWriteFunction(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(g->isModified());
    EXPECT_EQ(readFile(dir.file("w.xml")), original);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
    bool logged = false;
    for (const std::string& line : capture.infoTexts())
        logged = logged || line.find("cannot write settings file " + dir.file("w.xml")) != std::string::npos;
    EXPECT_TRUE(logged);
    ASSERT_TRUE(g->save());
    EXPECT_FALSE(g->isModified());
    EXPECT_EQ(reloaded("w.xml", "global")->getValue("k"), "new");
}

std::atomic<int> g_writeCalls{0};
ssize_t countedWrite(int fd, const void* data, std::size_t size)
{
    ++g_writeCalls;
    return ::write(fd, data, size);
}

// Counts the writes of settings files while it lives.
struct WriteCounter {
    WriteCounter()
    {
        g_writeCalls = 0;
        settings::XMLManager::setWriteFunction(&countedWrite);
    }
    ~WriteCounter() { settings::XMLManager::setWriteFunction(nullptr); }
    int writes() const { return g_writeCalls; }
};

TEST_F(SettingsStoreTest, ASaveWritesOnlyWhatTheFileDoesNotHoldYet)
{
    // A file in a layout of its own, not the one a save writes.
    const std::string original = settingsXml("global", "<k>old</k>");
    writeFile(dir.file("s.xml"), original);
    auto g = section("s.xml", "global");
    WriteCounter counter;
    ASSERT_TRUE(g->save());
    EXPECT_EQ(counter.writes(), 0) << "a file that holds every setting already is not rewritten";
    EXPECT_EQ(readFile(dir.file("s.xml")), original);

    g->setText("k", "new");
    ASSERT_TRUE(g->save());
    EXPECT_GT(counter.writes(), 0);
    EXPECT_EQ(reloaded("s.xml", "global")->getValue("k"), "new");

    // A second section of the file adds its element to the shared file: the next save of
    // either section writes that, once.
    auto other = section("s.xml", "gamecapture");
    const int afterChange = counter.writes();
    ASSERT_TRUE(g->save());
    EXPECT_GT(counter.writes(), afterChange);
    const int afterSection = counter.writes();
    ASSERT_TRUE(other->save());
    ASSERT_TRUE(g->save());
    EXPECT_EQ(counter.writes(), afterSection);

    // A quiet change, which leaves the section's flag clear, is still a change of the file.
    g->setTextQuiet("k", "quiet");
    ASSERT_TRUE(g->save());
    EXPECT_GT(counter.writes(), afterSection);
    EXPECT_EQ(reloaded("s.xml", "global")->getValue("k"), "quiet");
}

TEST_F(SettingsStoreTest, AFileChangedOutsideTheProgramIsWrittenAgain)
{
    struct Case {
        const char* name;
        void (*change)(const std::string& path);
    };
    const Case cases[] = {
        {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
        {"replaced", [](const std::string& path) {
             writeFile(path + ".other", settingsXml("global", "<k>theirs</k>"));
             std::filesystem::rename(path + ".other", path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("outside-") + c.name + ".xml";
        auto g = section(file, "global");
        g->setText("k", "mine");
        ASSERT_TRUE(g->save());
        c.change(dir.file(file));
        ASSERT_TRUE(g->save());
        EXPECT_EQ(reloaded(file, "global")->getValue("k"), "mine");
    }
}

TEST_F(SettingsStoreTest, SaveIntoAMissingFolderFails)
{
    auto g = std::make_shared<GlobalSettings>();
    g->init(dir.file("no/such/folder.xml"), "global");
    g->load();
    g->setText("k", "1");
    EXPECT_FALSE(g->save());
    EXPECT_TRUE(g->isModified());
}

TEST_F(SettingsStoreTest, SaveBeforeLoadLeavesTheFileAlone)
{
    const std::string original = settingsXml("global", "<k>kept</k>");
    writeFile(dir.file("early.xml"), original);
    auto g = section("early.xml", "global", false);
    EXPECT_FALSE(g->save());
    EXPECT_EQ(readFile(dir.file("early.xml")), original);
    g->load();
    EXPECT_EQ(g->getValue("k"), "kept");
}

TEST_F(SettingsStoreTest, ReadsOnOtherThreadsDuringWritesAndSaves)
{
    auto g = section("race.xml", "global");
    auto general = section<GeneralSettings>("race.xml", "general");
    auto level = section<GeneralSettings>("race_level.xml", "general");
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&, t] {
            int i = 0;
            while (!stop) {
                general->getInt("reader" + std::to_string(t) + "_" + std::to_string(i++ % 50), 5);
                g->getTcpTimeOut();
                g->getValueList("list", "item");
                level->getWidgetWidth();
                level->version();
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        g->setText("counter", std::to_string(i));
        g->setList("list", "item", {std::to_string(i)});
        if (i % 20 == 0) {
            EXPECT_TRUE(g->save());
            level->reload();
        }
    }
    stop = true;
    for (std::thread& t : readers)
        t.join();
    ASSERT_TRUE(g->save());
    auto again = reloaded("race.xml", "global");
    EXPECT_EQ(again->getValue("counter"), "199");
    EXPECT_EQ(xmllintCheck(dir.file("race.xml")), 0);
}

} // namespace
