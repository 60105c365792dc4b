// The file downloader and the updater against the local service: where files land, how
// replies without a length, short replies and write errors are judged, and the updater's road
// from the manifest to a started (or refused) installer.
#include "ui/services/FileDownloader.h"
#include "ui/services/ServiceCommands.h"
#include "ui/services/UpdateCommander.h"

#include "core/settings/Sections.h"
#include "os/Keyring.h"
#include "tests/ui/services/ServiceTestSupport.h"
#include "tools/service/LocalService.h"

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

using servicetest::LocalService;
using servicetest::ServiceOptions;

namespace {

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A test folder with a private runtime folder in it, pointed at by XDG_RUNTIME_DIR.
class DownloadFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        ASSERT_FALSE(dir.empty());
        runtime = dir + "/run";
        files = dir + "/files";
        ::mkdir(runtime.c_str(), 0700);
        ::mkdir(files.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_RUNTIME_DIR");
        rtmptest::removeTree(dir);
    }

    // A file of the size, whose bytes tell their position.
    std::string writeFile(const std::string& name, size_t size)
    {
        std::string content;
        for (size_t i = 0; i < size; ++i)
            content += static_cast<char>('a' + i % 26);
        std::ofstream(files + "/" + name, std::ios::binary) << content;
        return content;
    }
    std::unique_ptr<LocalService> startService(const std::string& manifest = {})
    {
        ServiceOptions options;
        options.files = files;
        options.manifest = manifest;
        auto service = std::make_unique<LocalService>(STREVIX_SOURCE_DIR, options);
        EXPECT_TRUE(service->ready());
        return service;
    }
    bool run(FileDownloader& downloader, const QString& url, const QString& name)
    {
        bool finished = false;
        QObject::connect(&downloader, &FileDownloader::downloadFinished, [&finished] { finished = true; });
        downloader.download(url, name);
        return waitUntil([&finished] { return finished; });
    }

    std::string dir = rtmptest::makeTempDir("strevix-download");
    std::string runtime;
    std::string files;
};

} // namespace

TEST_F(DownloadFixture, SavesIntoThePrivateFolder)
{
    const std::string content = writeFile("plugin.bin", 5000);
    auto service = startService();
    RecordingRoot root;
    FileDownloader downloader(&root);
    ASSERT_TRUE(run(downloader, QString::fromStdString(service->url("/downloads/plugin.bin")), "plugin.bin"));
    EXPECT_FALSE(downloader.failed()) << downloader.errorText().toStdString();
    EXPECT_EQ(downloader.filePath().toStdString(), runtime + "/strevix-downloads/plugin.bin");
    EXPECT_EQ(modeOf(runtime + "/strevix-downloads"), 0700u);
    EXPECT_EQ(modeOf(downloader.filePath().toStdString()), 0700u);
    EXPECT_EQ(rtmptest::readFile(downloader.filePath().toStdString()), content);
    EXPECT_TRUE(root.executed.empty()) << "without progress nothing is shown";
    EXPECT_TRUE(root.posted().empty());
    const auto gets = service->requestsTo("/downloads/plugin.bin");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].header("User-Agent"), FileDownloader::kUserAgent);
}

TEST_F(DownloadFixture, RefusesAFolderOthersCanOpen)
{
    const std::string shared = runtime + "/strevix-downloads";
    ::mkdir(shared.c_str(), 0777);
    ::chmod(shared.c_str(), 0777);
    writeFile("plugin.bin", 100);
    auto service = startService();
    FileDownloader downloader;
    ASSERT_TRUE(run(downloader, QString::fromStdString(service->url("/downloads/plugin.bin")), "plugin.bin"));
    EXPECT_EQ(downloader.error(), DownloadError::Folder);
    EXPECT_TRUE(service->requestsTo("/downloads/").empty());
}

struct ReplyCase {
    const char* name;
    const char* mode;
    const char* path;
    DownloadError error;
};

class DownloadReplies : public DownloadFixture, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(DownloadReplies, JudgedByErrorAndRealSize)
{
    const std::string content = writeFile("plugin.bin", 200000);
    auto service = startService();
    service->setMode("normal", GetParam().mode);
    FileDownloader downloader;
    ASSERT_TRUE(run(downloader, QString::fromStdString(service->url(GetParam().path)), "plugin.bin"));
    EXPECT_EQ(downloader.error(), GetParam().error) << downloader.errorText().toStdString();
    if (GetParam().error == DownloadError::None)
        EXPECT_EQ(rtmptest::readFile(downloader.filePath().toStdString()), content);
    else
        EXPECT_TRUE(rtmptest::readFile(downloader.filePath().toStdString()).empty()) << "a failed download is removed";
}

INSTANTIATE_TEST_SUITE_P(Modes, DownloadReplies,
                         ::testing::Values(ReplyCase{"Whole", "normal", "/downloads/plugin.bin", DownloadError::None},
                                           ReplyCase{"NoLength", "nolength", "/downloads/plugin.bin", DownloadError::None},
                                           ReplyCase{"Redirected", "normal", "/redirect/plugin.bin", DownloadError::None},
                                           ReplyCase{"Short", "short", "/downloads/plugin.bin", DownloadError::Network},
                                           ReplyCase{"Missing", "normal", "/downloads/none.bin", DownloadError::Network}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadFixture, WriteErrorFailsTheDownload)
{
    writeFile("plugin.bin", 300000);
    auto service = startService();
    FileDownloader downloader;
    // The file may not grow past 64 KiB while this download runs.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 65536;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool finished = run(downloader, QString::fromStdString(service->url("/downloads/plugin.bin")), "plugin.bin");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(finished);
    EXPECT_EQ(downloader.error(), DownloadError::File);
    EXPECT_FALSE(downloader.errorText().isEmpty());
}

TEST_F(DownloadFixture, ProgressAndErrorsShownWhenAsked)
{
    writeFile("plugin.bin", 4000);
    auto service = startService();
    RecordingRoot root;
    FileDownloader downloader(&root);
    downloader.setProgress(true, "Downloading flash plugin");
    ASSERT_TRUE(run(downloader, QString::fromStdString(service->url("/downloads/plugin.bin")), "plugin.bin"));
    EXPECT_FALSE(downloader.failed());
    ASSERT_GE(root.executed.size(), 3u);
    EXPECT_EQ(root.executed.front().id, ShowWindowsCmd::kId);
    EXPECT_EQ(root.executed.front().windows, HubWindow::WaitBox);
    EXPECT_EQ(root.executed[1].id, ShowProgressCmd::kId);
    EXPECT_EQ(root.executed[1].text, "Downloading flash plugin 0%");
    EXPECT_EQ(root.executed.back().id, ShowWindowsCmd::kId);
    EXPECT_EQ(root.executed.back().windows, HubWindow::Main);
    const auto progress = root.of(ShowProgressCmd::kId);
    EXPECT_EQ(progress.back().text, "Downloading flash plugin 100%");

    root.clear();
    ASSERT_TRUE(run(downloader, QString::fromStdString(service->url("/downloads/none.bin")), "plugin.bin"));
    EXPECT_TRUE(downloader.failed());
    ASSERT_EQ(root.posted().size(), 1u);
    EXPECT_EQ(root.posted()[0].title, "File download error");
    EXPECT_EQ(root.posted()[0].boxKind, MessageBoxKind::Ok);
    EXPECT_FALSE(QFile::exists(downloader.filePath())) << "the first download's file went with the second";
}

TEST(DownloadProgressText, WithAndWithoutTotal)
{
    EXPECT_EQ(FileDownloader::progressText("Downloading update:", 1000, 2000), "Downloading update: 50%");
    EXPECT_EQ(FileDownloader::progressText("Downloading update:", 1999, 2000), "Downloading update: 99%");
    EXPECT_EQ(FileDownloader::progressText("Downloading update:", 4096, -1), "Downloading update: 4 KiB");
}

// ---- the updater

namespace {

constexpr const char* kManifestTemplate = R"(<?xml version="1.0"?>
<update>
  <force_update>
    <Version1>@FORCED1@</Version1>
    <Version2>@FORCED2@</Version2>
    <Messagetext>You must update.</Messagetext>
    <URL>@URL@</URL>
  </force_update>
  <suggest_update>
    <Version>@SUGGESTED@</Version>
    <Messagetext>A newer Strevix is out.</Messagetext>
    <URL> @URL@ </URL>
  </suggest_update>
</update>
)";

struct Offer {
    std::string forced1;
    std::string forced2;
    std::string suggested;
    std::string path = "/downloads/StrevixUpdateInstaller";
};

class UpdaterPeer : public DownloadFixture {
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        ASSERT_TRUE(signer.ok());
        ASSERT_TRUE(stranger.ok());
        marker = dir + "/marker";
        setenv("STREVIX_TEST_MARKER", marker.c_str(), 1);
        const std::string installer = files + "/StrevixUpdateInstaller";
        std::string script = "#!/bin/sh\necho started > \"$STREVIX_TEST_MARKER\"\n";
        for (int i = 0; i < 200; ++i)
            script += "# padding line of the test installer\n";
        std::ofstream(installer) << script;
        ASSERT_TRUE(signer.sign(installer, installer + ".sig"));
        data = dir + "/data/";
        ::mkdir(data.c_str(), 0700);
        global = std::make_shared<settings::GlobalSettings>();
        global->setKeyring(std::make_shared<os::MemoryKeyring>());
        global->init(data + "strevix_global.xml", "global");
        global->load();
        global->setUpdateCertificate(signer.certificate());
    }
    void TearDown() override
    {
        unsetenv("STREVIX_TEST_MARKER");
        DownloadFixture::TearDown();
    }

    void serve(const Offer& offer)
    {
        manifest = dir + "/manifest.xml";
        service = startService(manifest);
        std::string text = kManifestTemplate;
        auto put = [&text](const std::string& key, const std::string& value) {
            for (size_t at = text.find(key); at != std::string::npos; at = text.find(key))
                text.replace(at, key.size(), value);
        };
        put("@FORCED1@", offer.forced1);
        put("@FORCED2@", offer.forced2);
        put("@SUGGESTED@", offer.suggested);
        put("@URL@", service->url(offer.path));
        std::ofstream(manifest) << text;
        global->setUpdateHost("127.0.0.1:" + std::to_string(service->port()));
    }
    std::unique_ptr<Updater> makeUpdater()
    {
        Updater::Seams parts;
        parts.commandRoot = &root;
        parts.global = global;
        parts.userDataFolder = QString::fromStdString(data);
        parts.terminate = [this](int code) { terminated = code; };
        parts.quit = [this] { quitCalled = true; };
        auto updater = std::make_unique<Updater>(parts);
        updater->set_version("20.2.61");
        return updater;
    }
    // Runs one check to its end: the manifest's reply handled and any download it led to over.
    void check(Updater& updater)
    {
        const int handled = updater.manifestRepliesHandled();
        updater.check_update();
        waitUntil([&] { return updater.manifestRepliesHandled() > handled && !updater.downloading(); });
    }
    bool installerRan() const { return rtmptest::readFile(marker) == "started\n"; }
    std::vector<QString> postedTexts() const
    {
        std::vector<QString> texts;
        for (const SeenCommand& c : root.posted())
            texts.push_back(c.text);
        return texts;
    }

    TestSigner signer{dir, "signer"};
    TestSigner stranger{dir, "stranger"};
    std::string marker;
    std::string data;
    std::string manifest;
    std::shared_ptr<settings::GlobalSettings> global;
    std::unique_ptr<LocalService> service;
    RecordingRoot root;
    int terminated = -1;
    bool quitCalled = false;
};

} // namespace

struct InstallCase {
    const char* name;
    bool forced;
    const char* path;
    const char* downloadMode;
    bool strangerSigned;
    bool installerRuns;
    const char* failure; // the "Error update!" text, "" when none
};

class UpdaterInstall : public UpdaterPeer, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(UpdaterInstall, FromManifestToInstaller)
{
    const InstallCase& c = GetParam();
    Offer offer;
    (c.forced ? offer.forced1 : offer.suggested) = c.forced ? "20.2.61" : "20.2.62";
    offer.path = c.path;
    serve(offer);
    service->setMode("normal", c.downloadMode);
    if (c.strangerSigned) {
        ASSERT_TRUE(stranger.sign(files + "/StrevixUpdateInstaller", files + "/StrevixUpdateInstaller.sig"));
    }
    root.onUpdateBox = [](UpdateBoxCmd&) { return UpdateBoxAnswer::Install; };
    auto updater = makeUpdater();
    check(*updater);

    ASSERT_EQ(root.count(UpdateBoxCmd::kId), 1);
    const SeenCommand box = root.of(UpdateBoxCmd::kId)[0];
    EXPECT_EQ(box.updateKind, c.forced ? UpdateBoxKind::Forced : UpdateBoxKind::Suggested);
    EXPECT_EQ(box.title, "Your current version is 20.2.61");
    const auto progress = root.of(ShowProgressCmd::kId);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().text, "Downloading update: 0%");
    waitUntil([this] { return installerRan(); }, c.installerRuns ? 5000 : 300);
    EXPECT_EQ(installerRan(), c.installerRuns);
    EXPECT_EQ(terminated, -1);
    if (c.installerRuns) {
        EXPECT_TRUE(quitCalled);
        EXPECT_TRUE(root.posted().empty());
        return;
    }
    // A forced update that failed ends the program; a suggested one brings the main window back.
    EXPECT_EQ(quitCalled, c.forced);
    EXPECT_EQ(root.of(ShowWindowsCmd::kId).back().windows, c.forced ? HubWindow::WaitBox : HubWindow::Main);
    const std::vector<QString> texts = postedTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(texts.back().startsWith(c.failure)) << texts.back().toStdString();
    EXPECT_EQ(root.posted().back().title, "Error update!");
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, UpdaterInstall,
    ::testing::Values(
        InstallCase{"Suggested", false, "/downloads/StrevixUpdateInstaller", "normal", false, true, ""},
        InstallCase{"Forced", true, "/downloads/StrevixUpdateInstaller", "normal", false, true, ""},
        InstallCase{"Redirected", false, "/redirect/StrevixUpdateInstaller", "normal", false, true, ""},
        InstallCase{"WithoutLength", false, "/downloads/StrevixUpdateInstaller", "nolength", false, true, ""},
        InstallCase{"ShortBody", false, "/downloads/StrevixUpdateInstaller", "short", false, false, "Network error. "},
        InstallCase{"SignedByAStranger", false, "/downloads/StrevixUpdateInstaller", "normal", true, false,
                    "Update failed to start."},
        InstallCase{"ForcedSignedByAStranger", true, "/downloads/StrevixUpdateInstaller", "normal", true, false,
                    "Update failed to start."},
        InstallCase{"NoSuchInstaller", false, "/downloads/Elsewhere", "normal", false, false, "Network error. "}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a pinned certificate no installer could be verified: the user is told so, once a run,
// before any question, and no update is offered, downloaded or forced.
class UpdaterUnverifiable : public UpdaterPeer, public ::testing::WithParamInterface<bool> {};

TEST_P(UpdaterUnverifiable, SaysSoAndOffersNothing)
{
    const bool forced = GetParam();
    global->setUpdateCertificate("");
    Offer offer;
    (forced ? offer.forced1 : offer.suggested) = forced ? "20.2.61" : "20.2.62";
    serve(offer);
    root.onUpdateBox = [](UpdateBoxCmd&) { return UpdateBoxAnswer::Install; };
    auto updater = makeUpdater();
    check(*updater);
    check(*updater);
    EXPECT_EQ(root.count(UpdateBoxCmd::kId), 0);
    EXPECT_TRUE(service->requestsTo(offer.path).empty()) << "nothing is downloaded";
    EXPECT_FALSE(installerRan());
    EXPECT_EQ(terminated, -1);
    EXPECT_FALSE(quitCalled);
    const std::vector<QString> texts = postedTexts();
    ASSERT_EQ(texts.size(), 1u) << "told once";
    EXPECT_TRUE(texts[0].contains("updates cannot be verified")) << texts[0].toStdString();
    EXPECT_EQ(root.posted()[0].title, "Autoupdate");
}

INSTANTIATE_TEST_SUITE_P(Offers, UpdaterUnverifiable, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Forced" : "Suggested"); });

TEST_F(UpdaterPeer, DeclinedForcedUpdateEndsTheProgram)
{
    serve({"", "20.2.61", ""});
    root.onUpdateBox = [](UpdateBoxCmd&) { return UpdateBoxAnswer::RemindMeLater; };
    auto updater = makeUpdater();
    check(*updater);
    EXPECT_EQ(root.count(UpdateBoxCmd::kId), 0) << "Version1 empty: the list ends there";

    serve({"20.2.61", "", ""});
    check(*updater);
    EXPECT_EQ(root.count(UpdateBoxCmd::kId), 1);
    EXPECT_EQ(terminated, 0);
    EXPECT_FALSE(installerRan());
}

TEST_F(UpdaterPeer, NoSecondBoxWhileOneIsOpen)
{
    serve({"20.2.61", "", ""});
    std::unique_ptr<Updater> updater = makeUpdater();
    int boxes = 0;
    root.onUpdateBox = [&](UpdateBoxCmd&) {
        ++boxes;
        // The hour passes while the box waits: the timer's check runs in its event loop.
        const size_t before = service->requestsTo(Updater::kManifestPath).size();
        updater->check_update();
        waitUntil([] { return false; }, 500);
        EXPECT_EQ(service->requestsTo(Updater::kManifestPath).size(), before) << "no check while a box is open";
        return UpdateBoxAnswer::Install;
    };
    check(*updater);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(terminated, -1);
    waitUntil([this] { return installerRan(); }, 5000);
    EXPECT_TRUE(installerRan());
}

TEST_F(UpdaterPeer, SuggestedUpdateOfferedOncePerRunAndSkippedForGood)
{
    serve({"", "", "20.2.62"});
    root.onUpdateBox = [](UpdateBoxCmd&) { return UpdateBoxAnswer::RemindMeLater; };
    auto updater = makeUpdater();
    check(*updater);
    EXPECT_EQ(root.count(UpdateBoxCmd::kId), 1);
    serve({"", "", "20.3"});
    check(*updater);
    EXPECT_EQ(root.count(UpdateBoxCmd::kId), 1) << "later checks of the run offer nothing";
    EXPECT_EQ(global->getSkipUpdate(), "");

    // The next run: skipped for good.
    root.onUpdateBox = [](UpdateBoxCmd&) { return UpdateBoxAnswer::SkipThisVersion; };
    auto nextRun = makeUpdater();
    check(*nextRun);
    EXPECT_EQ(root.count(UpdateBoxCmd::kId), 2);
    EXPECT_EQ(global->getSkipUpdate(), "20.3");
    auto third = makeUpdater();
    check(*third);
    EXPECT_EQ(root.count(UpdateBoxCmd::kId), 2);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(data) + "strevix_updates.xml"));
}
