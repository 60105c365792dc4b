// The V4L2 camera filter against simulated cameras: what it lists, how it streams, what it does
// when the camera adjusts a format or is pulled out, and how the cameras are enumerated.
#include "platform/dshow/DeviceEnumerator.h"
#include "platform/dshow/DshowLog.h"
#include "platform/dshow/MediaSample.h"
#include "platform/dshow/V4l2CaptureFilter.h"
#include "tests/platform/dshow/v4l2sim/SimV4l2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

const char* kTwoFormatCamera = "card Desk Camera\n"
                               "bus usb-0000:00:14.0-1\n"
                               "colour 2060c0\n"
                               "format MJPG 1920x1080@30 1280x720@30,15\n"
                               "format YUYV 640x480@30,15 1280x720@10,5 1920x1080@5\n";

// The filter's streaming calls, opened for a test.
class Camera : public V4l2CaptureFilter {
public:
    using V4l2CaptureFilter::Capture;
    using V4l2CaptureFilter::capabilities;
    using V4l2CaptureFilter::captureFrame;
    using V4l2CaptureFilter::closeStream;
    using V4l2CaptureFilter::openStream;
    explicit Camera(int n) : V4l2CaptureFilter(simv4l2::node(n)) {}
};

MediaType typeOf(const GUID& subtype, int w, int h, double fps)
{
    MediaType t;
    makeVideoInfoType(t.get(), subtype, w, h, subtype == MEDIASUBTYPE_YUY2 ? 16 : 24, REFERENCE_TIME(10000000 / fps));
    return t;
}

// One capability as "MJPG 1920x1080 30-30": subtype, size, fastest and slowest rate.
std::string describe(const CaptureFormat& f)
{
    const BITMAPINFOHEADER* b = bitmapHeaderOf(f.type.get());
    const char* name = f.type->subtype == MEDIASUBTYPE_MJPG ? "MJPG" : f.type->subtype == MEDIASUBTYPE_YUY2 ? "YUYV" : "?";
    return std::string(name) + " " + std::to_string(b->biWidth) + "x" + std::to_string(b->biHeight) + " " +
           std::to_string(10000000 / f.minInterval) + "-" + std::to_string(10000000 / f.maxInterval);
}

class V4l2CaptureFilterTest : public ::testing::Test {
protected:
    void TearDown() override { simv4l2::unplugAll(); }
};

TEST_F(V4l2CaptureFilterTest, ListsTheCameraFormatsSizesAndRates)
{
    struct Case {
        const char* description;
        std::vector<std::string> listed;
    } cases[] = {
        // One capability per rate the camera lists, fastest first: a rate between two of them
        // is none the camera can run at.
        {kTwoFormatCamera,
         {"MJPG 1920x1080 30-30", "MJPG 1280x720 30-30", "MJPG 1280x720 15-15", "YUYV 640x480 30-30",
          "YUYV 640x480 15-15", "YUYV 1280x720 10-10", "YUYV 1280x720 5-5", "YUYV 1920x1080 5-5"}},
        // A range of sizes: the usual sizes that sit on its grid, nothing outside it.
        {"card Range Camera\nstepwise YUYV 160x120-1280x720/16x8@15\n",
         {"YUYV 160x120 15-15", "YUYV 320x240 15-15", "YUYV 640x360 15-15", "YUYV 640x480 15-15",
          "YUYV 800x600 15-15", "YUYV 1280x720 15-15"}},
        // Formats the V4L2 library makes out of the camera's own are left out, even listed
        // first; a format nothing here takes is left out too.
        {"card Converting Camera\nemulated YUYV 1280x720@30\nformat H264 1920x1080@30\nformat MJPG 1280x720@30\n",
         {"MJPG 1280x720 30-30"}},
        // ... unless the camera has no format of its own that is taken here.
        {"card Coding Camera\nformat H264 1920x1080@30\nemulated YUYV 1280x720@30\n", {"YUYV 1280x720 30-30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        simv4l2::plug(0, c.description);
        Camera camera(0);
        ASSERT_TRUE(camera.ok());
        std::vector<std::string> listed;
        for (const CaptureFormat& f : camera.capabilities())
            listed.push_back(describe(f));
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(V4l2CaptureFilterTest, StreamsTheAskedFormatAtTheCameraInterval)
{
    simv4l2::plug(0, kTwoFormatCamera);
    struct Case {
        GUID subtype;
        int width, height;
        double fps;
    } cases[] = {{MEDIASUBTYPE_YUY2, 640, 480, 15}, {MEDIASUBTYPE_MJPG, 1920, 1080, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Camera camera(0);
        ASSERT_TRUE(camera.openStream(typeOf(c.subtype, c.width, c.height, c.fps).get()));
        std::vector<REFERENCE_TIME> times;
        std::vector<std::uint8_t> first;
        for (int tries = 0; times.size() < 6 && tries < 200; ++tries) {
            MediaSample sample;
            REFERENCE_TIME t = 0;
            if (camera.captureFrame(sample, t) != Camera::Capture::Frame)
                continue;
            times.push_back(t);
            std::uint8_t* data = nullptr;
            sample.GetPointer(&data);
            if (first.empty())
                first.assign(data, data + sample.GetActualDataLength());
        }
        camera.closeStream();
        ASSERT_EQ(times.size(), 6u);
        // The stream times are the camera's own capture times: whole intervals apart (more
        // than one when the machine was slow and the camera dropped a frame meanwhile).
        const REFERENCE_TIME interval = REFERENCE_TIME(10000000 / c.fps);
        EXPECT_EQ(times.front(), 0);
        for (std::size_t i = 1; i < times.size(); ++i) {
            const REFERENCE_TIME step = times[i] - times[i - 1];
            EXPECT_GE(step, interval - 20) << i;
            EXPECT_LE(std::abs(step - (step + interval / 2) / interval * interval), 20) << step;
        }
        if (c.subtype == MEDIASUBTYPE_YUY2) {
            ASSERT_EQ(first.size(), std::size_t(c.width) * c.height * 2);
            EXPECT_NEAR(first[0], 91, 2); // the camera's colour as Y, U, Y, V
            EXPECT_NEAR(first[1], 179, 2);
        } else {
            ASSERT_GT(first.size(), 100u);
            EXPECT_EQ(first[0], 0xFF); // a JPEG picture
            EXPECT_EQ(first[1], 0xD8);
        }
    }
}

TEST_F(V4l2CaptureFilterTest, RefusesASizeTheCameraChangesAndAnUnknownFormat)
{
    simv4l2::plug(0, kTwoFormatCamera);
    Camera camera(0);
    // The camera would give 1280x720 for 1000x700: the graph asked for something else.
    EXPECT_FALSE(camera.openStream(typeOf(MEDIASUBTYPE_YUY2, 1000, 700, 30).get()));
    EXPECT_FALSE(camera.openStream(typeOf(MEDIASUBTYPE_NV12, 640, 480, 30).get()));
    // Nothing was left half open: the listed format still streams.
    EXPECT_TRUE(camera.openStream(typeOf(MEDIASUBTYPE_YUY2, 1280, 720, 10).get()));
    camera.closeStream();
    // A camera that keeps the width and changes the height (1280x960 for 1280x720).
    simv4l2::plug(1, "card Tall Camera\nformat YUYV 1280x960@30 640x480@30\n");
    Camera tall(1);
    EXPECT_FALSE(tall.openStream(typeOf(MEDIASUBTYPE_YUY2, 1280, 720, 30).get()));
}

TEST_F(V4l2CaptureFilterTest, APulledOutCameraEndsTheStreamAndWorksAgainWhenBack)
{
    simv4l2::plug(0, kTwoFormatCamera);
    {
        Camera camera(0);
        ASSERT_TRUE(camera.openStream(typeOf(MEDIASUBTYPE_YUY2, 640, 480, 30).get()));
        MediaSample sample;
        REFERENCE_TIME t = 0;
        Camera::Capture got = Camera::Capture::None;
        for (int tries = 0; tries < 100 && got != Camera::Capture::Frame; ++tries)
            got = camera.captureFrame(sample, t);
        ASSERT_EQ(got, Camera::Capture::Frame);
        ASSERT_TRUE(simv4l2::unplug(0));
        EXPECT_EQ(camera.captureFrame(sample, t), Camera::Capture::Lost);
        // Plugged back in, the old descriptor stays dead, as a real one does.
        simv4l2::plug(0, kTwoFormatCamera);
        EXPECT_EQ(camera.captureFrame(sample, t), Camera::Capture::Lost);
        camera.closeStream();
    }
    Camera again(0);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again.openStream(typeOf(MEDIASUBTYPE_YUY2, 640, 480, 30).get()));
    again.closeStream();
    simv4l2::unplug(0);
    Camera gone(0);
    EXPECT_FALSE(gone.ok());
}

TEST_F(V4l2CaptureFilterTest, TheEnumeratorListsTheFolderCamerasInNodeOrder)
{
    simv4l2::plug(10, "card Second Camera\nbus usb-2\nformat YUYV 640x480@30\n");
    simv4l2::plug(2, "card First Camera\nbus usb-1\nformat MJPG 1280x720@30\n");
    // A node that is no camera (its description lists no format) is left out.
    simv4l2::plug(3, "card Broken\n");
    std::vector<std::string> names, paths;
    for (const DeviceEntry& e : DeviceRegistry::instance().list(CLSID_VideoInputDeviceCategory))
        if (e.description.rfind("V4L2 camera", 0) == 0) {
            names.push_back(e.friendlyName);
            paths.push_back(e.devicePath);
            std::shared_ptr<Filter> f = e.create();
            EXPECT_NE(f, nullptr) << e.friendlyName;
        }
    EXPECT_EQ(names, (std::vector<std::string>{"First Camera", "Second Camera"}));
    ASSERT_EQ(paths.size(), 2u);
    // The path names the camera's bus and its place there, not the node.
    EXPECT_EQ(paths[0], "\\\\?\\v4l2#usb-1#index0");
    EXPECT_EQ(paths[1], "\\\\?\\v4l2#usb-2#index0");
    simv4l2::unplug(2);
    const auto listedNames = [] {
        std::vector<std::string> out;
        for (const DeviceEntry& e : DeviceRegistry::instance().list(CLSID_VideoInputDeviceCategory))
            out.push_back(e.friendlyName + " " + e.devicePath);
        return out;
    };
    names = listedNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "First Camera \\\\?\\v4l2#usb-1#index0"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Second Camera \\\\?\\v4l2#usb-2#index0"), 1);
    // Back under another node number (the old one still held open elsewhere), it is listed
    // under the same path, so its saved format and its place in a show find it again.
    simv4l2::plug(4, "card First Camera\nbus usb-1\nformat MJPG 1280x720@30\n");
    names = listedNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "First Camera \\\\?\\v4l2#usb-1#index0"), 1);
}

std::mutex g_logMutex;
std::vector<std::string> g_logLines;
void keepLine(const char* text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logLines.emplace_back(text);
}

// Pictures whose bytes do not fit what was set up are left out with a log line, and the stream
// goes on with the next whole one: the bytes handed downstream are never more than the buffer
// holds nor other than one picture of the size set.
TEST_F(V4l2CaptureFilterTest, PicturesThatDoNotFitTheirFormatAreLeftOutWithALogLine)
{
    constexpr std::uint32_t kNone = ~0u;
    struct Case {
        const char* label;
        std::string description;
        GUID subtype;
        std::uint32_t refused; // the picture's sequence number; kNone: none is
        const char* why;
    } cases[] = {
        {"short YUYV", "format YUYV 640x360@30\nbytesused 2 -1280\n", MEDIASUBTYPE_YUY2, 2, "does not fit the picture size set"},
        {"long YUYV", "format YUYV 640x360@30\nbytesused 2 2\n", MEDIASUBTYPE_YUY2, 2, "does not fit the picture size set"},
        {"YUYV past its buffer", "format YUYV 640x360@30\nbytesused 2 1000000\n", MEDIASUBTYPE_YUY2, 2,
         "overruns its buffer"},
        {"empty YUYV", "format YUYV 640x360@30\nbytesused 2 -614400\n", MEDIASUBTYPE_YUY2, 2, "does not fit"},
        {"marked by the driver", "format YUYV 640x360@30\nflagged 2\n", MEDIASUBTYPE_YUY2, 2, "marked damaged"},
        {"JPEG without picture data", "format MJPG 640x360@30\ndamaged 2\n", MEDIASUBTYPE_MJPG, 2, "cut short"},
        {"JPEG cut in its picture data", "format MJPG 640x360@30\ncut 2\n", MEDIASUBTYPE_MJPG, 2, "cut short"},
        {"JPEG one byte short", "format MJPG 640x360@30\nbytesused 2 -1\n", MEDIASUBTYPE_MJPG, 2, "cut short"},
        {"JPEG past its buffer", "format MJPG 640x360@30\nbytesused 2 1000000\n", MEDIASUBTYPE_MJPG, 2, "overruns"},
        {"empty JPEG", "format MJPG 640x360@30\nbytesused 2 -1000000\n", MEDIASUBTYPE_MJPG, 2, "is no JPEG"},
        // Zeros after the end marker are a camera's padding: that picture is whole.
        {"JPEG padded with zeros", "format MJPG 640x360@30\nbytesused 2 64\n", MEDIASUBTYPE_MJPG, kNone, nullptr},
    };
    dshow::setLogSink(keepLine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::uint32_t> delivered; // sequence numbers, from the stream times
        std::vector<std::size_t> lengths;
        long dropped = -1;
        // The pictures are told apart by their times, and the faulty one must reach the filter:
        // a run in which the camera lost pictures behind a reader held up by a loaded machine
        // says nothing of the filter, and is made again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            {
                std::lock_guard<std::mutex> lock(g_logMutex);
                g_logLines.clear();
            }
            delivered.clear();
            lengths.clear();
            const std::uint64_t lostBefore = simv4l2::framesLost();
            simv4l2::plug(0, "card Faulty Camera\n" + c.description);
            Camera camera(0);
            ASSERT_TRUE(camera.openStream(typeOf(c.subtype, 640, 360, 30).get()));
            for (int tries = 0; (delivered.empty() || delivered.back() < 5) && tries < 400; ++tries) {
                MediaSample sample;
                REFERENCE_TIME t = 0;
                if (camera.captureFrame(sample, t) != Camera::Capture::Frame)
                    continue;
                delivered.push_back(std::uint32_t((t + 166666) / 333333));
                lengths.push_back(std::size_t(sample.GetActualDataLength()));
                std::uint8_t* data = nullptr;
                sample.GetPointer(&data);
                // Whole JPEG pictures only: the end marker, perhaps with a camera's zeros after it.
                std::size_t end = lengths.back();
                while (c.subtype == MEDIASUBTYPE_MJPG && end > 2 && data[end - 1] == 0)
                    --end;
                if (c.subtype == MEDIASUBTYPE_MJPG) {
                    ASSERT_GE(end, 2u);
                    EXPECT_EQ(data[end - 2], 0xFF);
                    EXPECT_EQ(data[end - 1], 0xD9);
                }
            }
            camera.GetNumDropped(&dropped);
            camera.closeStream();
            if (simv4l2::framesLost() == lostBefore)
                break;
            std::printf("%s: the camera lost pictures behind the reader; made again\n", c.label);
        }
        ASSERT_FALSE(delivered.empty());
        EXPECT_GE(delivered.back(), 5u) << "the stream did not go on";
        EXPECT_EQ(std::count(delivered.begin(), delivered.end(), c.refused), 0) << "the refused picture went downstream";
        if (c.subtype == MEDIASUBTYPE_YUY2) {
            EXPECT_EQ(std::count(lengths.begin(), lengths.end(), 640u * 360u * 2u), long(lengths.size()));
        }
        std::lock_guard<std::mutex> lock(g_logMutex);
        if (!c.why) {
            EXPECT_TRUE(g_logLines.empty()) << g_logLines.front();
            continue;
        }
        EXPECT_GE(dropped, 1);
        const std::string expected = "picture " + std::to_string(c.refused) + " of ";
        EXPECT_EQ(std::count_if(g_logLines.begin(), g_logLines.end(),
                                [&](const std::string& line) {
                                    return line.find(expected) != std::string::npos &&
                                           line.find(c.why) != std::string::npos && line.find("skipped") != std::string::npos;
                                }),
                  1)
            << (g_logLines.empty() ? std::string("no log line") : g_logLines.front());
    }
    dshow::setLogSink(nullptr);
}

} // namespace
