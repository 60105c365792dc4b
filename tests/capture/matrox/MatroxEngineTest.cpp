// The engine wrappers: each turns an injected engine failure into a CHresultException with its
// function and method names and the code's text; the error-text lookup; events and locks.
#include "capture/matrox/MatroxEngine.h"
#include "tests/capture/matrox/MatroxTestSupport.h"

#include <functional>

using namespace matrox;

namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x89998002u);
const std::string kFailText = ": [MATROX] The requested operation is not supported";

std::string fullText(HRESULT code, const wchar_t* context)
{
    return CHresultException(code, context).what();
}

class WrapperTest : public MatroxSimTest {
public:
    void SetUp() override
    {
        MatroxSimTest::SetUp();
        mvsim::setManualClock(true);
        mvsim::addBoard(plan);
        factory = CreateEngineFactory();
        engine = CreateEngine(factory.get(), plan.profileKind, plan.profileValue, ntsc());
        io = AcquireIo(engine.get());
        control = AcquireIoDeviceControl(io.get());
        SMvCreateSurfaceDescription create{};
        create.words[1] = 64;
        create.words[2] = 4;
        surface = CreateSurface(engine.get(), create, 3);
        host = CreateSurfaceForUserBuffer(engine.get());
        SMvCreateAudioSamplesDescription audio{};
        audio.size = sizeof audio;
        audio.bufferBytes = 1024;
        audio.wave = {24, 2, 1, 48000, 32, 24};
        samples = CreateAudioSamples(engine.get(), audio);
        hostSamples = CreateAudioSamples(engine.get(), audio);
        video = AcquireVideoCapture(io.get(), 1);
        audioCapture = AcquireAudioCapture(io.get(), 1);
    }
    void TearDown() override
    {
        video.reset();
        audioCapture.reset();
        MatroxSimTest::TearDown();
    }
    mvsim::BoardSpec plan;
    Ref<IMvFlexEngineCreator> factory;
    Ref<IMvFlexEngine> engine;
    Ref<IMvInputOutputIndependent> io;
    Ref<IMvIODeviceControl> control;
    Ref<IMvSurface> surface, host;
    Ref<IMvAudioSamples> samples, hostSamples;
    Ref<IMvVideoCaptureControl> video;
    Ref<IMvAudioCaptureControl> audioCapture;
};

struct WrapperCase {
    const char* method; // the engine method made to fail
    const char* message; // the exception's context message
    std::function<void(WrapperTest&)> call;
};

} // namespace

TEST_F(WrapperTest, EachWrapperTurnsAnEngineFailureIntoItsException)
{
    const WrapperCase cases[] = {
        {"CoCreateInstance", "matrox::CreateEngineFactory: failed to create IMvFlexEngineCreator instance",
         [](WrapperTest&) { CreateEngineFactory(); }},
        {"IMvHardwareProfileEnumerator::Next", "matrox::EnumHardwareProfiles: IMvHardwareProfileEnumerator::Next failed",
         [](WrapperTest& t) {
             std::vector<SMvHardwareProfileInfo> p;
             EnumHardwareProfiles(t.factory.get(), p);
         }},
        {"IMvFlexEngineCreator::CreateFlexEngine", "matrox::CreateEngine: failed to create IMvFlexEngine",
         [](WrapperTest& t) { CreateEngine(t.factory.get(), 5, 1, ntsc()); }},
        {"IMvFlexEngine::GetHardwareInformation", "matrox::GetHwInfo: failed to get IMvHardwareInformation",
         [](WrapperTest& t) { GetHwInfo(t.engine.get()); }},
        {"IMvHardwareInformation::GetInformation",
         "matrox::AppendHwInfoParam: IMvHardwareInformation::GetInformation failed",
         [](WrapperTest& t) {
             std::string s;
             AppendHwInfoParam(GetHwInfo(t.engine.get()).get(), s);
         }},
        {"IMvFlexEngine::GetInputOutputIndependent", "matrox::AcquireIo: failed to get IMvInputOutputIndependent",
         [](WrapperTest& t) { AcquireIo(t.engine.get()); }},
        {"IMvInputOutputIndependent::GetIODeviceControl",
         "matrox::AcquireIoDeviceControl: failed to get IMvIODeviceControl",
         [](WrapperTest& t) { AcquireIoDeviceControl(t.io.get()); }},
        {"IMvIODeviceControl::GetIOInfo",
         "matrox::GetIoDeviceInfo: IMvIODeviceControl::GetIOInfo( keIOInfoMisc, ... ) failed",
         [](WrapperTest& t) {
             SMvIOInfoMisc info;
             GetIoDeviceInfo(t.control.get(), info);
         }},
        {"IMvIODeviceControl::GetIOInfo",
         "matrox::GetVideoChannelSupportedInputs: IMvIODeviceControl::GetIOInfo( keIOInfoVideo, ... ) failed",
         [](WrapperTest& t) { GetVideoChannelSupportedInputs(t.control.get(), 1); }},
        {"IMvIODeviceControl::GetIOInfo",
         "matrox::GetAudioChannelSupportedSources: IMvIODeviceControl::GetIOInfo( keIOInfoAudioCapture, ... ) failed",
         [](WrapperTest& t) { GetAudioChannelSupportedSources(t.control.get(), 1); }},
        {"IMvIODeviceControl::ControlVideoSource",
         "matrox::SetVideoChannelInput: IMvIODeviceControl::ControlVideoSource failed",
         [](WrapperTest& t) { SetVideoChannelInput(t.control.get(), 1, 8); }},
        {"IMvIODeviceControl::ControlCaptureAudioSource",
         "matrox::SetAudioChannelInput: IMvIODeviceControl::ControlCaptureAudioSource failed",
         [](WrapperTest& t) { SetAudioChannelInput(t.control.get(), 1, 2); }},
        {"IMvInputOutputIndependent::ControlGenlockResolution",
         "matrox::SetVideoCaptureResolution: IMvInputOutputIndependent::ControlGenlockResolution failed",
         [](WrapperTest& t) { SetVideoCaptureResolution(t.io.get(), 1, ntsc()); }},
        {"IMvInputOutputIndependent::ControlVideoCaptureResolution",
         "matrox::SetVideoCaptureResolution: IMvInputOutputIndependent::ControlVideoCaptureResolution failed",
         [](WrapperTest& t) { SetVideoCaptureResolution(t.io.get(), 1, ntsc()); }},
        {"IMvInputOutputIndependent::GetVideoCaptureControl",
         "matrox::AcquireVideoCapture: failed to get IMvVideoCaptureControl",
         [](WrapperTest& t) { AcquireVideoCapture(t.io.get(), 1); }},
        {"IMvInputOutputIndependent::GetAudioCaptureControl",
         "matrox::AcquireAudioCapture: failed to get IMvAudioCaptureControl",
         [](WrapperTest& t) { AcquireAudioCapture(t.io.get(), 1); }},
        {"IMvAVContent::IncrementWriteCount", "matrox::RequestWriteContent: IMvAVContent::IncrementWriteCount failed",
         [](WrapperTest& t) { RequestWriteContent(t.surface.get()); }},
        {"IMvAVContent::ResetSynchronization", "matrox::ResetSyncContent: IMvAVContent::ResetSynchronization failed",
         [](WrapperTest& t) { ResetSyncContent(t.surface.get()); }},
        {"IMvAVContent::Flush", "matrox::FlushContent: IMvAVContent::Flush failed",
         [](WrapperTest& t) { FlushContent(t.surface.get()); }},
        {"IMvAVContent::SetTimeStampInfo", "matrox::SetTimestamp: IMvAVContent::SetTimeStampInfo failed",
         [](WrapperTest& t) { SetTimestamp(t.surface.get(), 5); }},
        {"IMvAVContent::GetTimeStampInfo", "matrox::GetTimestamp: IMvAVContent::GetTimeStampInfo failed",
         [](WrapperTest& t) { GetTimestamp(t.surface.get()); }},
        {"IMvAVContent::GetWriteCompletionEvent",
         "matrox::GetWriteCompletionEvent: IMvAVContent::GetWriteCompletionEvent failed",
         [](WrapperTest& t) { GetWriteCompletionEvent(t.surface.get()); }},
        {"IMvFlexEngine::CreateSurfaceEx", "matrox::CreateSurface: IMvFlexEngine::CreateSurfaceEx failed",
         [](WrapperTest& t) { CreateSurface(t.engine.get(), SMvCreateSurfaceDescription{}, 3); }},
        {"IMvFlexEngine::CreateSurfaceForUserBuffer",
         "matrox::CreateSurfaceForUserBuffer: IMvFlexEngine::CreateSurfaceForUserBuffer failed",
         [](WrapperTest& t) { CreateSurfaceForUserBuffer(t.engine.get()); }},
        {"IMvSurface::AssignUserBufferReference",
         "matrox::AssignUserBuffer: IMvSurface::AssignUserBufferReference failed",
         [](WrapperTest& t) { AssignUserBuffer(t.host.get(), SMvUserBufferSurfaceDescription{}); }},
        {"IMvSurface::ChangeScanMode", "matrox::ChangeScanMode: IMvSurface::ChangeScanMode failed",
         [](WrapperTest& t) { ChangeScanMode(t.surface.get(), 3); }},
        {"IMvSurface::GetSurfaceDescription",
         "matrox::GetSurfaceDescription: IMvSurface::GetSurfaceDescription failed",
         [](WrapperTest& t) {
             SMvSurfaceDescription d;
             GetSurfaceDescription(t.surface.get(), d);
         }},
        {"IMvAVContent::IncrementReadCount", "matrox::CopySurface: IMvAVContent::IncrementReadCount failed",
         [](WrapperTest& t) { CopySurface(t.engine.get(), t.host.get(), t.surface.get()); }},
        {"IMvFlexEngine::CopySurface", "matrox::CopySurface: IMvFlexEngine::CopySurface failed",
         [](WrapperTest& t) { CopySurface(t.engine.get(), t.host.get(), t.surface.get()); }},
        {"IMvVideoCaptureControl::CaptureBuffer", "matrox::CaptureFrame: IMvVideoCaptureControl::CaptureBuffer failed",
         [](WrapperTest& t) { CaptureFrame(t.video.get(), t.surface.get()); }},
        {"IMvSurface::Lock", "matrox::CLockSurface::CLockSurface: failed to lock IMvSurface",
         [](WrapperTest& t) { CLockSurface lock(t.surface.get()); }},
        {"IMvSurface::Unlock", "matrox::CLockSurface::~CLockSurface: failed to unlock IMvSurface",
         [](WrapperTest& t) {
             CLockSurface lock(t.surface.get());
             lock.unlock();
         }},
        {"IMvFlexEngine::CreateAudioSamples", "matrox::CreateAudioSamples: IMvFlexEngine::CreateAudioSamples failed",
         [](WrapperTest& t) { CreateAudioSamples(t.engine.get(), SMvCreateAudioSamplesDescription{}); }},
        {"IMvFlexEngine::CreateAudioSamplesForUserBuffer",
         "matrox::CreateAudioSamplesForUserBuffer: IMvFlexEngine::CreateAudioSamplesForUserBuffer failed",
         [](WrapperTest& t) { CreateAudioSamplesForUserBuffer(t.engine.get()); }},
        {"IMvAudioSamples::AssignUserBufferReference",
         "matrox::AssignUserBuffer: IMvAudioSamples::AssignUserBufferReference failed",
         [](WrapperTest& t) {
             AssignUserBuffer(CreateAudioSamplesForUserBuffer(t.engine.get()).get(),
                              SMvUserBufferAudioSamplesDescription{});
         }},
        {"IMvAudioSamples::SetLength", "matrox::SetAudioSamplesSize: IMvAudioSamples::SetLength failed",
         [](WrapperTest& t) { SetAudioSamplesSize(t.samples.get(), 8); }},
        {"IMvAudioSamples::GetBufferAndLength", "matrox::GetAudioBuffer: IMvAudioSamples::GetBufferAndLength failed",
         [](WrapperTest& t) { GetAudioBuffer(t.samples.get()); }},
        {"IMvAudioSamples::GetValidBufferLengthInSamples",
         "matrox::GetSampleCount: IMvAudioSamples::GetValidBufferLengthInSamples failed",
         [](WrapperTest& t) { GetSampleCount(t.samples.get()); }},
        {"IMvAVContent::IncrementReadCount", "matrox::CopyAudioSamples: IMvAVContent::IncrementReadCount failed",
         [](WrapperTest& t) { CopyAudioSamples(t.engine.get(), t.hostSamples.get(), t.samples.get()); }},
        {"IMvFlexEngine::CopyAudioSamples", "matrox::CopyAudioSamples: IMvFlexEngine::CopyAudioSamples failed",
         [](WrapperTest& t) { CopyAudioSamples(t.engine.get(), t.hostSamples.get(), t.samples.get()); }},
        {"IMvAudioCaptureControl::CaptureBuffer",
         "matrox::CaptureAudioSamples: IMvAudioCaptureControl::CaptureBuffer failed",
         [](WrapperTest& t) { CaptureAudioSamples(t.audioCapture.get(), t.samples.get(), 8); }},
        {"IMvFlexEngine::CreateEvent", "matrox::CEventGuard::CEventGuard: IMvFlexEngine::CreateEvent failed",
         [](WrapperTest& t) { CEventGuard e(t.engine.get(), false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The engine call that is not failed must work: the case must fail at its method alone.
        mvsim::failOn(c.method, kFail, 1);
        try {
            c.call(*this);
            ADD_FAILURE() << "no exception";
        } catch (const CHresultException& e) {
            EXPECT_EQ(e.code(), kFail);
            EXPECT_EQ(std::string(e.what()), std::string(c.message) + kFailText);
        }
        mvsim::clearFailures();
    }
}

TEST_F(WrapperTest, CopyGivesBackTheReferencesItTookWhenTheEngineRefuses)
{
    mvsim::failOn("IMvFlexEngine::CopySurface", kFail, 1);
    EXPECT_THROW(CopySurface(engine.get(), host.get(), surface.get()), CHresultException);
    // The destination's write reference was given back: its completion event is signalled.
    const MvEventHandle done = GetWriteCompletionEvent(host.get());
    EXPECT_EQ(engine->WaitForSingleObject(done, 0), kMvWaitObject0);
}

TEST_F(WrapperTest, ProfilesAreReadInBatchesOfFour)
{
    for (int i = 2; i <= 4; ++i) {
        mvsim::BoardSpec more;
        more.profileValue = std::uint32_t(i);
        mvsim::addBoard(more);
    }
    std::vector<SMvHardwareProfileInfo> profiles;
    const int before = mvsim::callCount("IMvHardwareProfileEnumerator::Next");
    EnumHardwareProfiles(factory.get(), profiles);
    EXPECT_EQ(profiles.size(), 4u);
    EXPECT_EQ(mvsim::callCount("IMvHardwareProfileEnumerator::Next") - before, 2);
}

TEST_F(WrapperTest, EventWaitsAnswerTheirResults)
{
    CEventGuard event(engine.get(), true);
    EXPECT_TRUE(event.WaitEvent());
    mvsim::failOn("IMvFlexEngine::WaitForSingleObject", HRESULT(kMvWaitTimeout), 1);
    EXPECT_FALSE(event.WaitEvent());
    mvsim::failOn("IMvFlexEngine::WaitForSingleObject", HRESULT(kMvWaitFailed), 1);
    EXPECT_THROW(event.WaitEvent(), CHresultException);
    mvsim::failOn("IMvFlexEngine::WaitForSingleObject", 7, 1);
    try {
        event.WaitEvent();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "IMvFlexEngine::WaitForSingleObject failed");
    }
}

TEST_F(WrapperTest, LockedSurfaceGivesBufferAndPitch)
{
    CLockSurface lock(surface.get());
    EXPECT_NE(lock.buffer(), nullptr);
    EXPECT_EQ(lock.pitch(), 128u);
    lock.unlock();
}

TEST(MatroxErrorText, FullMessagesOfCodes)
{
    const wchar_t* ctx = L"ctx";
    struct Case {
        std::uint32_t code;
        std::string expected;
    } cases[] = {
        {0xA0000001u, "ctx"}, // success range: the context alone
        {0x00000001u, "ctx"},
        {0x89998002u, "ctx: [MATROX] The requested operation is not supported"},
        {0x89998FFFu, "ctx: [MATROX] Unrecognized error code - MAKE_MVHRESULTERROR(0x8FFF)"},
        {0x89998100u, "ctx: [MATROX] Unrecognized error code - MAKE_MVHRESULTERROR(0x8100)"},
        {0xE30DF10Du, "ctx: [MATROX DRIVER] Output: Add Buffer failed: Queue Item Error"},
        {0xE30DF000u, "ctx: [MATROX DRIVER] Output: Unrecognized error code - MAKE_MVKERROR(kuiOutputFacility, 0xF000)"},
        {0xE30DF7FFu, "ctx: [MATROX DRIVER] Output: Operation failed: Unrecognized error code - "
                      "MAKE_MVKERROR(kuiOutputFacility, 0xF0FF)"},
        {0xF3070001u, "ctx: [MATROX DRIVER] Audio input: Buffer format != 32 bits"}, // bit 28 ignored
        {0xEFAC9012u, "ctx: [MATROX DRIVER] Unrecognized error code - MAKE_MVKERROR(kuiGenericFacility, 0x9012)"},
        {0x8FFFFFFFu, "ctx: Unrecognized Error (Error Code: 0x8FFFFFFF)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(fullText(HRESULT(c.code), ctx), c.expected);
    }
    // A code of no facility falls through to the system's text.
    const std::string system = fullText(HRESULT(0x80070005u), ctx);
    EXPECT_EQ(system.rfind("ctx: ", 0), 0u);
    EXPECT_EQ(system.find("Unrecognized"), std::string::npos);
}

TEST(MatroxErrorText, FailureTestKeepsTheSuccessRange)
{
    EXPECT_FALSE(isFailure(0));
    EXPECT_FALSE(isFailure(HRESULT(0xA0000000u)));
    EXPECT_FALSE(isFailure(HRESULT(0xBFFFFFFFu)));
    EXPECT_TRUE(isFailure(HRESULT(0x9FFFFFFFu)));
    EXPECT_TRUE(isFailure(HRESULT(0xC0000000u)));
    EXPECT_EQ(resultFromError(5), HRESULT(0x80070005u));
    EXPECT_EQ(resultFromError(0x10000), HRESULT(0x10000));
}
