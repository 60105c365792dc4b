#include "capture/DShowDevices.h"

#include "CaptureTestSupport.h"
#include "capture/DShowMediaType.h"
#include "platform/dshow/FaultInjection.h"

#include <gtest/gtest.h>

namespace {

// A capture card's filter: a test camera with a crossbar upstream (on itself).
class CrossbarCamera : public TestPatternFilter, public IAMCrossbar {
public:
    HRESULT get_PinCounts(long* o, long* i) override
    {
        *o = 1;
        *i = 2;
        return S_OK;
    }
};
class TunerCamera : public TestPatternFilter, public IAMTVTuner {
public:
    HRESULT get_Channel(long* c) override
    {
        *c = 3;
        return S_OK;
    }
};
class DvCamera : public TestPatternFilter {
public:
    DvCamera() : TestPatternFilter(nullptr, dvFormats()) {}
    static std::vector<CaptureFormat> dvFormats()
    {
        CaptureFormat f;
        makeVideoInfoType(f.type.get(), MEDIASUBTYPE_dvsd, 720, 576, 24, 400000);
        f.type->majortype = MEDIATYPE_Interleaved;
        f.minInterval = f.maxInterval = 400000;
        return {f};
    }
};

template <class F> DeviceEntry fixture(const std::string& path, const std::string& name)
{
    DeviceEntry e;
    e.category = CLSID_VideoInputDeviceCategory;
    e.friendlyName = name;
    e.devicePath = path;
    e.create = [] { return std::make_shared<F>(); };
    return e;
}

class Enumeration : public ::testing::Test {
protected:
    void SetUp() override { DeviceRegistry::instance().unplugAll(); }
    CaptureDeviceInfo* find(CaptureDeviceInfoList& list, const std::string& path)
    {
        for (auto& d : list)
            if (d.deviceId == path)
                return &d;
        return nullptr;
    }
    CaptureEnvironmentGuard env;
};

TEST_F(Enumeration, ClassifiesFixtureDevices)
{
    auto& reg = DeviceRegistry::instance();
    reg.plug(fixture<TestPatternFilter>("\\\\?\\usb#vid_046d&pid_0821#1", "Cam"));
    reg.plug(fixture<CrossbarCamera>("card-crossbar", "Card A"));
    reg.plug(fixture<TunerCamera>("card-tuner", "Card B"));
    reg.plug(fixture<DvCamera>("dv-1", "Camcorder"));
    DeviceEntry broken = fixture<TestPatternFilter>("broken", "Broken");
    broken.create = [] { return nullptr; };
    reg.plug(broken);
    DeviceEntry noPath = fixture<TestPatternFilter>("", "No Path Cam");
    reg.plug(noPath);

    CaptureDeviceInfoList list;
    EnumCaptureDevices(list, CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(list.size(), 5u);
    CaptureDeviceInfo* web = find(list, "\\\\?\\usb#vid_046d&pid_0821#1");
    ASSERT_TRUE(web);
    EXPECT_EQ(web->typeText, "WEB CAM");
    EXPECT_TRUE(web->secondFlag);
    EXPECT_EQ(web->name, "Logitech HD Pro Webcam C910");
    EXPECT_EQ(find(list, "card-crossbar")->typeText, "Capture card");
    EXPECT_EQ(find(list, "card-tuner")->typeText, "Capture card");
    EXPECT_EQ(find(list, "dv-1")->typeText, "DV CAM");
    EXPECT_EQ(find(list, "No Path Cam")->typeText, "WEB CAM");
    EXPECT_FALSE(find(list, "broken"));
    EXPECT_FALSE(env.settings.isCrashedCamera("card-crossbar"));
}

TEST_F(Enumeration, DeviceInTheCrashListIsSkippedAndProbesAreGuarded)
{
    auto& reg = DeviceRegistry::instance();
    // The factory looks at the crash list while the device is being probed.
    bool listedDuringProbe = false;
    DeviceEntry watched = fixture<TestPatternFilter>("cam-watched", "Watched");
    CaptureSettings* settings = &env.settings;
    watched.create = [&listedDuringProbe, settings] {
        listedDuringProbe = listedDuringProbe || settings->isCrashedCamera("cam-watched");
        return std::make_shared<TestPatternFilter>();
    };
    reg.plug(watched);
    reg.plug(fixture<TestPatternFilter>("cam-crashed", "Crashed"));
    env.settings.addCrashedCamera("cam-crashed", "Crashed");
    CaptureDeviceInfoList list;
    EnumCaptureDevices(list, CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].deviceId, "cam-watched");
    EXPECT_TRUE(listedDuringProbe);
    EXPECT_FALSE(env.settings.isCrashedCamera("cam-watched"));
    EXPECT_TRUE(env.settings.isCrashedCamera("cam-crashed"));
}

TEST_F(Enumeration, EnumeratorFailureGivesEmptyList)
{
    DeviceRegistry::instance().plug(fixture<TestPatternFilter>("cam", "Cam"));
    CaptureDeviceInfoList list(3);
    dshow::injectFault("CoCreateInstance:SystemDeviceEnum", E_OUTOFMEMORY);
    EnumCaptureDevices(list, CLSID_VideoInputDeviceCategory);
    dshow::clearFaults();
    EXPECT_TRUE(list.empty());
    EnumCaptureDevices(list, CLSID_AudioInputDeviceCategory);
    EXPECT_TRUE(list.empty());
}

TEST_F(Enumeration, DvCamcorderListsFourFormatsFullSizeLast)
{
    DeviceRegistry::instance().plug(fixture<DvCamera>("dv-1", "Camcorder"));
    CaptureDeviceInfo d;
    d.deviceId = "dv-1";
    d.typeText = "DV CAM";
    std::vector<MediaTypePtr> types;
    ASSERT_EQ(GetMediaTypes(types, d), S_OK);
    ASSERT_EQ(types.size(), 4u);
    EXPECT_EQ(types[3]->GetFormatName(), "DV");
    EXPECT_EQ(std::dynamic_pointer_cast<DVCamMediaType>(types[0])->dvResolution(), DVRESOLUTION_DC);
    EXPECT_EQ(std::dynamic_pointer_cast<DVCamMediaType>(types[3])->dvResolution(), DVRESOLUTION_FULL);
}

TEST_F(Enumeration, TestCameraFormatListHasRateVariants)
{
    DeviceRegistry::instance().plugTestCamera();
    CaptureDeviceInfo d;
    d.deviceId = DeviceRegistry::testCameraPath();
    std::vector<MediaTypePtr> types;
    ASSERT_EQ(GetMediaTypes(types, d), S_OK);
    std::vector<std::string> yuy640;
    for (const auto& t : types)
        if (t->GetFormatName() == "YUY2" && t->GetWidth() == 640)
            yuy640.push_back(t->GetName());
    const std::vector<std::string> expected = {"640x480p 5.00fps",  "640x480p 10.00fps", "640x480p 15.00fps",
                                               "640x480p 20.00fps", "640x480p 25.00fps", "640x480p 30.00fps"};
    EXPECT_EQ(yuy640, expected);
    int mjpg = 0;
    for (const auto& t : types)
        mjpg += t->GetFormatName() == "MJPG";
    EXPECT_EQ(mjpg, 3);
}

struct DeviceRateCase {
    const char* label;
    std::int64_t own, minI, maxI;
    std::vector<std::string> names;
};
class RateVariants : public ::testing::TestWithParam<DeviceRateCase> {};

TEST_P(RateVariants, Table)
{
    const DeviceRateCase& c = GetParam();
    MediaType mt;
    makeVideoInfoType(mt.get(), MEDIASUBTYPE_YUY2, 320, 240, 16, c.own);
    std::vector<MediaTypePtr> list;
    addRateVariants(mt.get(), c.minI, c.maxI, list);
    std::vector<std::string> names;
    for (const auto& t : list)
        names.push_back(t->GetName());
    EXPECT_EQ(names, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Capabilities, RateVariants,
    ::testing::Values(DeviceRateCase{"OwnRateOutsideTheSteps", 333667, 333333, 2000000,
                                     {"320x240p 5.00fps", "320x240p 10.00fps", "320x240p 15.00fps", "320x240p 20.00fps",
                                      "320x240p 25.00fps", "320x240p 30.00fps", "320x240p 29.97fps"}},
                      DeviceRateCase{"SingleRate", 333333, 333333, 333333, {"320x240p 30.00fps"}},
                      DeviceRateCase{"FastDeviceCapsAt60", 166666, 100000, 1000000,
                                     {"320x240p 10.00fps", "320x240p 15.00fps", "320x240p 20.00fps", "320x240p 25.00fps",
                                      "320x240p 30.00fps", "320x240p 35.00fps", "320x240p 40.00fps", "320x240p 45.00fps",
                                      "320x240p 50.00fps", "320x240p 55.00fps", "320x240p 60.00fps"}},
                      DeviceRateCase{"ZeroMaxIntervalSkipped", 333333, 333333, 0, {}},
                      DeviceRateCase{"BothZeroAddsNothing", 333333, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
