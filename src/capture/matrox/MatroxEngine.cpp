#include "capture/matrox/MatroxEngine.h"

#include <cstring>
#include <stdexcept>

namespace matrox {

void check(HRESULT code, const wchar_t* message)
{
    if (isFailure(code))
        throw CHresultException(code, message);
}

// ---- discovery and IO ----

Ref<IMvFlexEngineCreator> CreateEngineFactory()
{
    void* object = nullptr;
    check(MvCoCreateInstance(CLSID_IMvFlexEngineCreator, IID_IMvFlexEngineCreator, &object),
          L"matrox::CreateEngineFactory: failed to create IMvFlexEngineCreator instance");
    if (!object)
        throw std::runtime_error("creating CLSID_IMvFlexEngineCreator object returned NULL");
    return Ref<IMvFlexEngineCreator>::adopt(static_cast<IMvFlexEngineCreator*>(object));
}

void EnumHardwareProfiles(IMvFlexEngineCreator* creator, std::vector<SMvHardwareProfileInfo>& out)
{
    out.clear();
    void* object = nullptr;
    if (creator->QueryInterface(IID_IMvHardwareProfileEnumerator, &object) < 0 || !object)
        throw std::runtime_error("failed to query COM interface IMvHardwareProfileEnumerator");
    auto enumerator = Ref<IMvHardwareProfileEnumerator>::adopt(static_cast<IMvHardwareProfileEnumerator*>(object));
    std::size_t kept = 0;
    HRESULT last = 0;
    for (;;) {
        out.resize(kept + 4, SMvHardwareProfileInfo{});
        std::uint32_t fetched = 0;
        last = enumerator->Next(4, out.data() + kept, &fetched);
        if (fetched == 0 || isFailure(last))
            break;
        kept += std::min<std::uint32_t>(fetched, 4);
    }
    out.resize(kept);
    if (last != 0 && last != mv_result::EndOfList)
        throw CHresultException(last, L"matrox::EnumHardwareProfiles: IMvHardwareProfileEnumerator::Next failed");
}

Ref<IMvFlexEngine> CreateEngine(IMvFlexEngineCreator* creator, std::uint32_t profileKind, std::uint32_t profileValue,
                                const SMvResolutionInfo& resolution)
{
    Ref<IMvFlexEngine> engine;
    check(creator->CreateFlexEngine(profileKind, profileValue, resolution, 16, engine.out()),
          L"matrox::CreateEngine: failed to create IMvFlexEngine");
    return engine;
}

Ref<IMvHardwareInformation> GetHwInfo(IMvFlexEngine* engine)
{
    Ref<IMvHardwareInformation> info;
    check(engine->GetHardwareInformation(info.out()), L"matrox::GetHwInfo: failed to get IMvHardwareInformation");
    return info;
}

void AppendHwInfoParam(IMvHardwareInformation* info, std::string& text)
{
    SMvHardwareInformationText record;
    std::memset(&record, 0, sizeof record);
    record.size = sizeof record;
    check(info->GetInformation(0, 2, &record, sizeof record),
          L"matrox::AppendHwInfoParam: IMvHardwareInformation::GetInformation failed");
    text.append(record.text, strnlen(record.text, sizeof record.text));
}

Ref<IMvInputOutputIndependent> AcquireIo(IMvFlexEngine* engine)
{
    Ref<IMvInputOutputIndependent> io;
    check(engine->GetInputOutputIndependent(io.out()), L"matrox::AcquireIo: failed to get IMvInputOutputIndependent");
    return io;
}

Ref<IMvIODeviceControl> AcquireIoDeviceControl(IMvInputOutputIndependent* io)
{
    Ref<IMvIODeviceControl> control;
    check(io->GetIODeviceControl(0, control.out()),
          L"matrox::AcquireIoDeviceControl: failed to get IMvIODeviceControl");
    return control;
}

void GetIoDeviceInfo(IMvIODeviceControl* control, SMvIOInfoMisc& out)
{
    std::memset(&out, 0, sizeof out);
    out.words[0] = sizeof out;
    check(control->GetIOInfo(keIOInfoMisc, &out, sizeof out, 0),
          L"matrox::GetIoDeviceInfo: IMvIODeviceControl::GetIOInfo( keIOInfoMisc, ... ) failed");
}

std::uint32_t GetVideoChannelSupportedInputs(IMvIODeviceControl* control, std::uint32_t channel)
{
    SMvIOInfoVideo record{sizeof(SMvIOInfoVideo), 0, 0};
    check(control->GetIOInfo(keIOInfoVideo, &record, sizeof record, channel),
          L"matrox::GetVideoChannelSupportedInputs: IMvIODeviceControl::GetIOInfo( keIOInfoVideo, ... ) failed");
    return record.supportedInputs;
}

std::uint32_t GetAudioChannelSupportedSources(IMvIODeviceControl* control, std::uint32_t channel)
{
    SMvIOInfoAudioCapture record{sizeof(SMvIOInfoAudioCapture), 0};
    check(control->GetIOInfo(keIOInfoAudioCapture, &record, sizeof record, channel),
          L"matrox::GetAudioChannelSupportedSources: IMvIODeviceControl::GetIOInfo( keIOInfoAudioCapture, ... ) "
          L"failed");
    return record.supportedSources;
}

void SetVideoChannelInput(IMvIODeviceControl* control, std::uint32_t channel, std::uint32_t kindMask)
{
    check(control->ControlVideoSource(3, &kindMask, 0, channel),
          L"matrox::SetVideoChannelInput: IMvIODeviceControl::ControlVideoSource failed");
}

void SetAudioChannelInput(IMvIODeviceControl* control, std::uint32_t channel, std::uint32_t sourceMask)
{
    check(control->ControlCaptureAudioSource(3, &sourceMask, channel),
          L"matrox::SetAudioChannelInput: IMvIODeviceControl::ControlCaptureAudioSource failed");
}

void SetVideoCaptureResolution(IMvInputOutputIndependent* io, std::uint32_t channel,
                               const SMvResolutionInfo& resolution)
{
    check(io->ControlGenlockResolution(3, &resolution),
          L"matrox::SetVideoCaptureResolution: IMvInputOutputIndependent::ControlGenlockResolution failed");
    check(io->ControlVideoCaptureResolution(3, &resolution, channel),
          L"matrox::SetVideoCaptureResolution: IMvInputOutputIndependent::ControlVideoCaptureResolution failed");
}

Ref<IMvVideoCaptureControl> AcquireVideoCapture(IMvInputOutputIndependent* io, std::uint32_t channel)
{
    Ref<IMvVideoCaptureControl> control;
    check(io->GetVideoCaptureControl(channel, control.out()),
          L"matrox::AcquireVideoCapture: failed to get IMvVideoCaptureControl");
    return control;
}

Ref<IMvAudioCaptureControl> AcquireAudioCapture(IMvInputOutputIndependent* io, std::uint32_t channel)
{
    Ref<IMvAudioCaptureControl> control;
    check(io->GetAudioCaptureControl(channel, control.out()),
          L"matrox::AcquireAudioCapture: failed to get IMvAudioCaptureControl");
    return control;
}

// ---- contents ----

void RequestWriteContent(IMvAVContent* content)
{
    check(content->IncrementWriteCount(), L"matrox::RequestWriteContent: IMvAVContent::IncrementWriteCount failed");
}

void ResetSyncContent(IMvAVContent* content)
{
    check(content->ResetSynchronization(), L"matrox::ResetSyncContent: IMvAVContent::ResetSynchronization failed");
}

void FlushContent(IMvAVContent* content)
{
    check(content->Flush(), L"matrox::FlushContent: IMvAVContent::Flush failed");
}

void SetTimestamp(IMvAVContent* content, std::int64_t time)
{
    check(content->SetTimeStampInfo(time), L"matrox::SetTimestamp: IMvAVContent::SetTimeStampInfo failed");
}

std::int64_t GetTimestamp(IMvAVContent* content)
{
    std::int64_t time = 0;
    check(content->GetTimeStampInfo(&time), L"matrox::GetTimestamp: IMvAVContent::GetTimeStampInfo failed");
    return time;
}

MvEventHandle GetWriteCompletionEvent(IMvAVContent* content)
{
    MvEventHandle event = 0;
    check(content->GetWriteCompletionEvent(&event),
          L"matrox::GetWriteCompletionEvent: IMvAVContent::GetWriteCompletionEvent failed");
    return event;
}

// ---- surfaces ----

Ref<IMvSurface> CreateSurface(IMvFlexEngine* engine, const SMvCreateSurfaceDescription& record,
                              std::uint32_t scanMode)
{
    Ref<IMvSurface> surface;
    check(engine->CreateSurfaceEx(&record, scanMode, surface.out()),
          L"matrox::CreateSurface: IMvFlexEngine::CreateSurfaceEx failed");
    return surface;
}

Ref<IMvSurface> CreateSurfaceForUserBuffer(IMvFlexEngine* engine)
{
    Ref<IMvSurface> surface;
    check(engine->CreateSurfaceForUserBuffer(surface.out()),
          L"matrox::CreateSurfaceForUserBuffer: IMvFlexEngine::CreateSurfaceForUserBuffer failed");
    return surface;
}

void AssignUserBuffer(IMvSurface* surface, const SMvUserBufferSurfaceDescription& record)
{
    check(surface->AssignUserBufferReference(&record),
          L"matrox::AssignUserBuffer: IMvSurface::AssignUserBufferReference failed");
}

void ChangeScanMode(IMvSurface* surface, std::uint32_t scanMode)
{
    check(surface->ChangeScanMode(scanMode), L"matrox::ChangeScanMode: IMvSurface::ChangeScanMode failed");
}

void GetSurfaceDescription(IMvSurface* surface, SMvSurfaceDescription& out)
{
    std::memset(&out, 0, sizeof out);
    out.words[0] = sizeof out;
    check(surface->GetSurfaceDescription(&out),
          L"matrox::GetSurfaceDescription: IMvSurface::GetSurfaceDescription failed");
}

namespace {

// Reset and write-reference the destination, read-reference the source, start the copy; every
// reference taken is given back when a later step fails.
template <class Content, class Start>
void startCopy(Content* destination, Content* source, Start start, const wchar_t* readFailed,
               const wchar_t* copyFailed)
{
    ResetSyncContent(destination);
    RequestWriteContent(destination);
    HRESULT r = source->IncrementReadCount();
    if (isFailure(r)) {
        destination->SignalWriteCompletion();
        throw CHresultException(r, readFailed);
    }
    r = start();
    if (isFailure(r)) {
        source->SignalReadCompletion();
        destination->SignalWriteCompletion();
        throw CHresultException(r, copyFailed);
    }
}

} // namespace

void CopySurface(IMvFlexEngine* engine, IMvSurface* destination, IMvSurface* source)
{
    startCopy(
        destination, source, [&] { return engine->CopySurface(source, 0, destination, 0, 1, 0); },
        L"matrox::CopySurface: IMvAVContent::IncrementReadCount failed",
        L"matrox::CopySurface: IMvFlexEngine::CopySurface failed");
}

namespace {

// Write-reference the content and queue it on the capture control; the reference is given back
// when the control refuses it.
template <class Control, class Content>
void queueCapture(Control* control, Content* content, const wchar_t* failed)
{
    RequestWriteContent(content);
    HRESULT r = control->CaptureBuffer(content);
    if (isFailure(r)) {
        content->SignalWriteCompletion();
        throw CHresultException(r, failed);
    }
}

} // namespace

void CaptureFrame(IMvVideoCaptureControl* control, IMvSurface* surface)
{
    ResetSyncContent(surface);
    SetTimestamp(surface, 0);
    queueCapture(control, surface, L"matrox::CaptureFrame: IMvVideoCaptureControl::CaptureBuffer failed");
}

CLockSurface::CLockSurface(IMvSurface* surface) : m_surface(surface)
{
    m_record.size = 28;
    check(m_surface->Lock(0, 1, &m_record), L"matrox::CLockSurface::CLockSurface: failed to lock IMvSurface");
    m_locked = true;
}

void CLockSurface::unlock()
{
    if (!m_locked)
        return;
    m_locked = false;
    check(m_surface->Unlock(0, 1), L"matrox::CLockSurface::~CLockSurface: failed to unlock IMvSurface");
}

CLockSurface::~CLockSurface() noexcept(false) { unlock(); }

// ---- audio sample buffers ----

Ref<IMvAudioSamples> CreateAudioSamples(IMvFlexEngine* engine, const SMvCreateAudioSamplesDescription& record)
{
    Ref<IMvAudioSamples> samples;
    check(engine->CreateAudioSamples(&record, samples.out()),
          L"matrox::CreateAudioSamples: IMvFlexEngine::CreateAudioSamples failed");
    return samples;
}

Ref<IMvAudioSamples> CreateAudioSamplesForUserBuffer(IMvFlexEngine* engine)
{
    Ref<IMvAudioSamples> samples;
    check(engine->CreateAudioSamplesForUserBuffer(samples.out()),
          L"matrox::CreateAudioSamplesForUserBuffer: IMvFlexEngine::CreateAudioSamplesForUserBuffer failed");
    return samples;
}

void AssignUserBuffer(IMvAudioSamples* samples, const SMvUserBufferAudioSamplesDescription& record)
{
    check(samples->AssignUserBufferReference(&record),
          L"matrox::AssignUserBuffer: IMvAudioSamples::AssignUserBufferReference failed");
}

void SetAudioSamplesSize(IMvAudioSamples* samples, std::uint32_t bytes)
{
    check(samples->SetLength(bytes), L"matrox::SetAudioSamplesSize: IMvAudioSamples::SetLength failed");
}

std::pair<void*, std::uint32_t> GetAudioBuffer(IMvAudioSamples* samples)
{
    void* buffer = nullptr;
    std::uint32_t length = 0;
    check(samples->GetBufferAndLength(&buffer, &length),
          L"matrox::GetAudioBuffer: IMvAudioSamples::GetBufferAndLength failed");
    return {buffer, length};
}

std::uint32_t GetSampleCount(IMvAudioSamples* samples)
{
    std::uint32_t count = 0;
    check(samples->GetValidBufferLengthInSamples(&count),
          L"matrox::GetSampleCount: IMvAudioSamples::GetValidBufferLengthInSamples failed");
    return count;
}

void CopyAudioSamples(IMvFlexEngine* engine, IMvAudioSamples* destination, IMvAudioSamples* source)
{
    startCopy(
        destination, source, [&] { return engine->CopyAudioSamples(source, destination, 0); },
        L"matrox::CopyAudioSamples: IMvAVContent::IncrementReadCount failed",
        L"matrox::CopyAudioSamples: IMvFlexEngine::CopyAudioSamples failed");
}

void CaptureAudioSamples(IMvAudioCaptureControl* control, IMvAudioSamples* samples, std::uint32_t bytes)
{
    ResetSyncContent(samples);
    SetTimestamp(samples, 0);
    SetAudioSamplesSize(samples, bytes);
    queueCapture(control, samples, L"matrox::CaptureAudioSamples: IMvAudioCaptureControl::CaptureBuffer failed");
}

// ---- events ----

CEventGuard::CEventGuard(IMvFlexEngine* engine, bool initialState) : m_engine(Ref<IMvFlexEngine>::share(engine))
{
    m_handle = m_engine->CreateEvent(nullptr, true, initialState, nullptr);
    if (!m_handle)
        throw CHresultException(resultFromError(m_engine->GetLastError()),
                                L"matrox::CEventGuard::CEventGuard: IMvFlexEngine::CreateEvent failed");
}

CEventGuard::~CEventGuard() { m_engine->CloseHandle(m_handle); }

void CEventGuard::Set() { m_engine->SetEvent(m_handle); }
void CEventGuard::Reset() { m_engine->ResetEvent(m_handle); }

bool CEventGuard::WaitEvent()
{
    const std::uint32_t r = m_engine->WaitForSingleObject(m_handle, kMvInfinite);
    if (r == kMvWaitObject0)
        return true;
    if (r == kMvWaitTimeout)
        return false;
    if (r == kMvWaitFailed)
        throw CHresultException(resultFromError(m_engine->GetLastError()),
                                L"matrox::CEventGuard::WaitEvent: IMvFlexEngine::WaitForSingleObject failed");
    throw std::runtime_error("IMvFlexEngine::WaitForSingleObject failed");
}

} // namespace matrox
