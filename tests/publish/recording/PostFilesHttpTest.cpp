// The multipart upload against the local upload service, which parses each body with
// Python's email parser and keeps the fields and the file it found.
#include "publish/recording/PostFilesHTTP.h"

#include "publish/recording/ChunkUploadQueue.h"
#include "tests/core/support/LogCapture.h"

#include "tools/rtmp/NginxPeer.h"
#include "tools/upload/UploadService.h"
#include "tools/rtmp/Subprocess.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using uploadtest::UploadService;

class Upload : public ::testing::Test {
protected:
    void SetUp() override { local = rtmptest::makeTempDir("tosend") + "/"; }
    void TearDown() override { rtmptest::removeTree(local); }
    std::string write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(local + name, std::ios::binary) << bytes;
        return name;
    }
    std::string local;
    std::string status, response;
};

} // namespace

TEST_F(Upload, BodyCarriesTheFieldsAndTheFileWhole)
{
    UploadService service("ok");
    ASSERT_TRUE(service.ready());
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string binary;
    for (int i = 0; i < 100000; ++i)
        binary += char(i * 7);
    const Case cases[] = {{"00001_show_20261217-020000_00000.ts", binary}, {"empty.m3u8", ""}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostFilesHTTP uploader;
        uploader.setServer(service.server());
        write(c.name, c.bytes);
        ASSERT_EQ(uploader.post(local, c.name, "/user/show/ts", status, response), PostFilesHTTP::PostOk);
        EXPECT_EQ(status, "200");
        EXPECT_EQ(response, "OK");
        const QJsonObject p = service.post(++n);
        EXPECT_EQ(p["path"].toString(), "/load_ts_video.php");
        EXPECT_TRUE(p["multipart"].toBool());
        const QJsonObject fields = p["fields"].toObject();
        EXPECT_EQ(fields["name_file"].toString().toStdString(), c.name);
        EXPECT_EQ(fields["ts_folder"].toString(), "/user/show/ts");
        EXPECT_EQ(fields["path_file"].toString().toStdString(), fs::path(local).parent_path().filename().string())
            << "the local path stays on this machine";
        EXPECT_EQ(p["file_field"].toString(), "mp4_file");
        EXPECT_EQ(p["filename"].toString().toStdString(), c.name);
        EXPECT_EQ(p["file_type"].toString(), "video/mp4");
        EXPECT_EQ(p["user_agent"].toString().toStdString(), PostFilesHTTP::kUserAgent);
        EXPECT_EQ(service.file(n), c.bytes);
        const std::string head = PostFilesHTTP::bodyHead(fs::path(local).parent_path().filename().string(), c.name,
                                                         "/user/show/ts");
        EXPECT_EQ(size_t(p["content_length"].toInt()), head.size() + c.bytes.size() + PostFilesHTTP::bodyTail().size());
    }
}

TEST_F(Upload, NameWithLineBreaksAndQuotesCannotForgeHeaders)
{
    UploadService service("ok");
    ASSERT_TRUE(service.ready());
    PostFilesHTTP uploader;
    uploader.setServer(service.server());
    const std::string name = write("a\"b\r\nContent-Type: text-html\r\n.ts", "x");
    ASSERT_EQ(uploader.post(local, name, "/r\r\n--x", status, response), PostFilesHTTP::PostOk);
    const QJsonObject p = service.post(1);
    EXPECT_EQ(p["filename"].toString(), "abContent-Type: text-html.ts");
    EXPECT_EQ(p["file_type"].toString(), "video/mp4");
    EXPECT_EQ(p["fields"].toObject()["ts_folder"].toString(), "/r--x");
    EXPECT_EQ(service.file(1), "x");
}

TEST_F(Upload, ServerErrorsAreRetriedAndReportedAsFailures)
{
    UploadService service("fail:2");
    ASSERT_TRUE(service.ready());
    write("c.ts", "chunk");
    PostFilesHTTP uploader;
    uploader.setServer(service.server());
    EXPECT_EQ(uploader.post(local, "c.ts", "/ts", status, response), PostFilesHTTP::PostServerError);
    EXPECT_EQ(status, "500");
    EXPECT_EQ(response, "error");
    EXPECT_EQ(uploader.postWithRetries(local, "c.ts", "\\a\\b\\ts", status, response), PostFilesHTTP::PostOk);
    EXPECT_EQ(status, "200");
    EXPECT_EQ(service.posts(), 3);
    EXPECT_EQ(service.post(3)["fields"].toObject()["ts_folder"].toString(), "/a/b/ts");
}

TEST_F(Upload, UnreachableServerMissingFileAndNoServerFail)
{
    write("c.ts", "chunk");
    PostFilesHTTP uploader;
    EXPECT_EQ(uploader.post(local, "c.ts", "/ts", status, response), PostFilesHTTP::PostNoServer);
    uploader.setServer("127.0.0.1:" + std::to_string(rtmptest::freeLoopbackPort()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(uploader.postWithRetries(local, "c.ts", "/ts", status, response, 3, 150),
              PostFilesHTTP::PostConnectFailed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300)) << "two waits between three tries";
    EXPECT_EQ(status, "begin");
    EXPECT_EQ(uploader.post(local, "missing.ts", "/ts", status, response), PostFilesHTTP::PostFileUnreadable);
}

TEST_F(Upload, ServerThatNeverAnswersTimesOutAsAFailure)
{
    UploadService service("silent");
    ASSERT_TRUE(service.ready());
    write("c.ts", "chunk");
    PostFilesHTTP uploader;
    uploader.setServer(service.server());
    // A second in place of the product's ten, so the test does not wait them out.
    uploader.setTimeoutMs(1000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(uploader.post(local, "c.ts", "/ts", status, response), PostFilesHTTP::PostTimedOut);
    EXPECT_NE(status, "200") << "a time-out is not a success";
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1000)) << "not before the time-out";
    // It counts from the last byte that moved, not from an average of the last seconds (which
    // gave a silent server six seconds more).
    EXPECT_LT(waited, std::chrono::milliseconds(5000));
}

namespace {

ChunkUploadJob contentJob(const std::string& server, const std::string& name)
{
    ChunkUploadJob job;
    job.server = server;
    job.path = "load_ts_video.php";
    job.localFolder = "/nowhere/";
    job.fileName = name;
    job.remoteFolder = "/show";
    job.hasContent = true;
    job.content = "#EXTM3U\n";
    return job;
}

bool logHas(const LogCapture& capture, const std::string& text)
{
    for (const std::string& line : capture.lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(ChunkUploads, AStalledServerHoldsTheEndOfTheProgramOnlyForTheBudget)
{
    UploadService service("silent");
    ASSERT_TRUE(service.ready());
    LogCapture capture;
    auto queue = std::make_unique<ChunkUploadQueue>();
    for (const char* name : {"a.m3u8", "b.m3u8", "c.m3u8"})
        queue->add(contentJob(service.server(), name));
    // The first upload has reached the server, which never answers it.
    for (int i = 0; i < 200 && service.posts() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(service.posts(), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue->finish(std::chrono::milliseconds(500)), 3);
    // Ten tries of ten seconds each used to be waited out: the bound is the budget, with room
    // for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(logHas(capture, "the upload of a.m3u8 is given up at the end"));
    EXPECT_TRUE(logHas(capture, "the upload of c.m3u8 is dropped at the end"));
    EXPECT_TRUE(logHas(capture, "3 uploads are dropped at the end"));
    EXPECT_FALSE(queue->add(contentJob(service.server(), "late.m3u8"))) << "nothing is taken after the end";
    const auto destroyed = std::chrono::steady_clock::now();
    queue.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - destroyed, std::chrono::seconds(2));
}

TEST(ChunkUploads, ADestroyedQueueGivesUpTheUploadUnderWay)
{
    UploadService service("silent");
    ASSERT_TRUE(service.ready());
    auto queue = std::make_unique<ChunkUploadQueue>();
    queue->add(contentJob(service.server(), "a.m3u8"));
    for (int i = 0; i < 200 && service.posts() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(service.posts(), 1);
    const auto start = std::chrono::steady_clock::now();
    queue.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ChunkUploads, AnswersAreLoggedForWhatTheyAreAndInPart)
{
    struct Case {
        const char* mode;
        const char* logged;  // the line's beginning
        bool error;
    };
    const Case cases[] = {
        {"answer:204:0", "HTTP POST Chunk a.m3u8 sent http_status(204)", false},
        {"answer:202:100000", "HTTP POST Chunk a.m3u8 sent http_status(202) http_result(line?", false},
        {"answer:404:100000", "Error send HTTP POST Chunk a.m3u8 http_status(404) http_result(line?", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        UploadService service(c.mode);
        ASSERT_TRUE(service.ready());
        LogCapture capture;
        ChunkUploadQueue queue;
        queue.add(contentJob(service.server(), "a.m3u8"));
        queue.waitIdle();
        EXPECT_EQ(queue.sent(), c.error ? 0 : 1);
        bool found = false, error = false;
        for (const std::string& line : capture.lines()) {
            found = found || line.find(c.logged) != std::string::npos;
            error = error || line.find("Error") != std::string::npos;
            EXPECT_LT(line.size(), 600u) << "the answer is logged in part";
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(error, c.error);
    }
}
