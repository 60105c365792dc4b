#pragma once
// Every call the capture layer makes into the Matrox Flex engine, one small function each: it
// makes the call, tests the result and turns a failure into a matrox::CHresultException naming
// the function and the engine method. Nothing here keeps state between calls.
//
// Error form of src/capture/matrox: the engine layer (this file, the event task pool, the
// capture pipelines and the device layer) throws matrox::CHresultException, std::out_of_range
// (selection indexes), std::logic_error (wave format) and std::runtime_error (scheduling while
// canceling); the adapter (MMediaDevice, MMediaDeviceEnumerator) catches std::exception and
// answers false or logs. Inside the engine layer everything is caught only where a throw must
// not go on: a handler or job of a capture pipeline, run on the engine's event or work threads,
// turns it into the pipeline's recovery or drops the one buffer it was for (catch-all: handler);
// a post that the stopping work pool refuses is dropped (catch-all: refused-post); a recovery or
// a destructor that cancels handlers or flushes buffers does what it can and goes on
// (catch-all: teardown); a start that fails undoes what it made and throws on (catch-all: undo);
// the event task pool's waiter drops a job that threw and waits on (catch-all: waiter); the
// device manager's rescan, on the timer's thread, drops a scan or an observer's callback that
// threw and scans again at the next interval (catch-all: rescan); an error's text that cannot be
// built is its context alone (catch-all: text).
#include "os/Win32Exceptions.h"
#include "platform/matrox/MvFlexEngine.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace matrox {

// A counted reference to an engine object.
template <class T>
class Ref {
public:
    Ref() = default;
    // Takes over a reference the caller owns.
    static Ref adopt(T* p)
    {
        Ref r;
        r.m_p = p;
        return r;
    }
    // Takes a new reference.
    static Ref share(T* p)
    {
        if (p)
            p->AddRef();
        return adopt(p);
    }
    Ref(const Ref& o) : m_p(o.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    Ref(Ref&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    template <class U>
    Ref(Ref<U>&& o) noexcept : m_p(o.release()) {}
    T* release() { return std::exchange(m_p, nullptr); }
    Ref& operator=(Ref o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~Ref() { reset(); }
    void reset()
    {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T** out()
    {
        reset();
        return &m_p;
    }

private:
    T* m_p = nullptr;
};

// Top bit set, except 0xA0000000..0xBFFFFFFF, which count as success.
constexpr bool isFailure(HRESULT code)
{
    const auto u = static_cast<std::uint32_t>(code);
    return (u & 0x80000000u) != 0 && !(u >= 0xA0000000u && u <= 0xBFFFFFFFu);
}

// Appends the Matrox text of `code`; false when the code has none.
bool errorText(std::wstring& text, std::uint32_t code);

class CHresultException : public win32::CHresultException {
public:
    CHresultException(HRESULT code, const wchar_t* message)
        : win32::CHresultException(code, message), m_context(message) {}
    // Context message, then ": " and the Matrox (or system) text of a failure code.
    const wchar_t* wideWhat() const noexcept override;
    const wchar_t* contextMessage() const { return m_context; }

private:
    const wchar_t* m_context;
    mutable std::wstring m_full;
};

// Throws CHresultException(code, message) when code is a failure.
void check(HRESULT code, const wchar_t* message);

// ---- discovery and IO ----
Ref<IMvFlexEngineCreator> CreateEngineFactory();
void EnumHardwareProfiles(IMvFlexEngineCreator* creator, std::vector<SMvHardwareProfileInfo>& out);
Ref<IMvFlexEngine> CreateEngine(IMvFlexEngineCreator* creator, std::uint32_t profileKind, std::uint32_t profileValue,
                                const SMvResolutionInfo& resolution);
Ref<IMvHardwareInformation> GetHwInfo(IMvFlexEngine* engine);
void AppendHwInfoParam(IMvHardwareInformation* info, std::string& text);
Ref<IMvInputOutputIndependent> AcquireIo(IMvFlexEngine* engine);
Ref<IMvIODeviceControl> AcquireIoDeviceControl(IMvInputOutputIndependent* io);
void GetIoDeviceInfo(IMvIODeviceControl* control, SMvIOInfoMisc& out);
std::uint32_t GetVideoChannelSupportedInputs(IMvIODeviceControl* control, std::uint32_t channel);
std::uint32_t GetAudioChannelSupportedSources(IMvIODeviceControl* control, std::uint32_t channel);
void SetVideoChannelInput(IMvIODeviceControl* control, std::uint32_t channel, std::uint32_t kindMask);
void SetAudioChannelInput(IMvIODeviceControl* control, std::uint32_t channel, std::uint32_t sourceMask);
void SetVideoCaptureResolution(IMvInputOutputIndependent* io, std::uint32_t channel,
                               const SMvResolutionInfo& resolution);
Ref<IMvVideoCaptureControl> AcquireVideoCapture(IMvInputOutputIndependent* io, std::uint32_t channel);
Ref<IMvAudioCaptureControl> AcquireAudioCapture(IMvInputOutputIndependent* io, std::uint32_t channel);

// ---- contents ----
void RequestWriteContent(IMvAVContent* content);
void ResetSyncContent(IMvAVContent* content);
void FlushContent(IMvAVContent* content);
void SetTimestamp(IMvAVContent* content, std::int64_t time);
std::int64_t GetTimestamp(IMvAVContent* content);
MvEventHandle GetWriteCompletionEvent(IMvAVContent* content);

// ---- surfaces ----
Ref<IMvSurface> CreateSurface(IMvFlexEngine* engine, const SMvCreateSurfaceDescription& record,
                              std::uint32_t scanMode);
Ref<IMvSurface> CreateSurfaceForUserBuffer(IMvFlexEngine* engine);
void AssignUserBuffer(IMvSurface* surface, const SMvUserBufferSurfaceDescription& record);
void ChangeScanMode(IMvSurface* surface, std::uint32_t scanMode);
void GetSurfaceDescription(IMvSurface* surface, SMvSurfaceDescription& out);
void CopySurface(IMvFlexEngine* engine, IMvSurface* destination, IMvSurface* source);
void CaptureFrame(IMvVideoCaptureControl* control, IMvSurface* surface);

class CLockSurface {
public:
    explicit CLockSurface(IMvSurface* surface);
    // Unlocks when still locked; an unlock failure is thrown from here.
    ~CLockSurface() noexcept(false);
    CLockSurface(const CLockSurface&) = delete;
    CLockSurface& operator=(const CLockSurface&) = delete;
    // Ends the lock now (throws on failure); the destructor then does nothing.
    void unlock();
    void* buffer() const { return m_record.buffer; }
    std::uint32_t pitch() const { return m_record.rowPitch; }

private:
    IMvSurface* m_surface;
    std::uint32_t m_a = 1, m_b = 0;
    SMvLockSurfaceDescription m_record{};
    bool m_locked = false;
};

// ---- audio sample buffers ----
Ref<IMvAudioSamples> CreateAudioSamples(IMvFlexEngine* engine, const SMvCreateAudioSamplesDescription& record);
Ref<IMvAudioSamples> CreateAudioSamplesForUserBuffer(IMvFlexEngine* engine);
void AssignUserBuffer(IMvAudioSamples* samples, const SMvUserBufferAudioSamplesDescription& record);
void SetAudioSamplesSize(IMvAudioSamples* samples, std::uint32_t bytes);
std::pair<void*, std::uint32_t> GetAudioBuffer(IMvAudioSamples* samples);
std::uint32_t GetSampleCount(IMvAudioSamples* samples);
void CopyAudioSamples(IMvFlexEngine* engine, IMvAudioSamples* destination, IMvAudioSamples* source);
void CaptureAudioSamples(IMvAudioCaptureControl* control, IMvAudioSamples* samples, std::uint32_t bytes);

// ---- events ----
class CEventGuard {
public:
    CEventGuard(IMvFlexEngine* engine, bool initialState);
    ~CEventGuard();
    CEventGuard(const CEventGuard&) = delete;
    CEventGuard& operator=(const CEventGuard&) = delete;
    void Set();
    void Reset();
    // True when signalled, false on a time-out; throws on a failed wait.
    bool WaitEvent();
    MvEventHandle handle() const { return m_handle; }

private:
    Ref<IMvFlexEngine> m_engine;
    MvEventHandle m_handle = 0;
};

// A Win32-style error number as a result code.
constexpr HRESULT resultFromError(std::uint32_t e)
{
    return (e >= 1 && e <= 0xFFFF) ? static_cast<HRESULT>(e | 0x80070000u) : static_cast<HRESULT>(e);
}

// Product name of a board code; null for codes without one.
const char* BoardName(std::uint32_t code);

} // namespace matrox
