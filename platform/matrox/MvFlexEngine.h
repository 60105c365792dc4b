#pragma once
// The Flex engine of the Matrox boards as our capture code calls it: an in-process component
// made through MvCoCreateInstance, whose objects are counted references. Results are 32-bit
// codes (top bit set = failure, except 0xA0000000..0xBFFFFFFF). Engine events are manual-reset
// handles backed by eventfd; a wait takes up to 64 of them.
//
// This build carries a simulation of the engine (see MvSimulation.h): boards, their inputs,
// standards and audio sources, surfaces captured on a clock at the standard's rate, copies that
// end with write-completion events, and failures on demand.
#include <cstdint>

using HRESULT = std::int32_t;

struct MvGuid {
    std::uint32_t data1;
    std::uint16_t data2, data3;
    std::uint8_t data4[8];
};
bool operator==(const MvGuid& a, const MvGuid& b);

// {1C949E36-592C-41EE-BAA3-F10986465164}
inline constexpr MvGuid CLSID_IMvFlexEngineCreator = {0x1C949E36, 0x592C, 0x41EE,
                                                      {0xBA, 0xA3, 0xF1, 0x09, 0x86, 0x46, 0x51, 0x64}};
// {E955E8BC-E8DB-42C6-9F15-75AE9F8ACC12}
inline constexpr MvGuid IID_IMvFlexEngineCreator = {0xE955E8BC, 0xE8DB, 0x42C6,
                                                    {0x9F, 0x15, 0x75, 0xAE, 0x9F, 0x8A, 0xCC, 0x12}};
// {69B61FDF-531D-4272-8362-288DD7E4F5EA}
inline constexpr MvGuid IID_IMvHardwareProfileEnumerator = {0x69B61FDF, 0x531D, 0x4272,
                                                            {0x83, 0x62, 0x28, 0x8D, 0xD7, 0xE4, 0xF5, 0xEA}};

// Result codes the engine gives.
namespace mv_result {
inline constexpr HRESULT Ok = 0;
inline constexpr HRESULT False = 1;
inline constexpr HRESULT NoInterface = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT ClassNotRegistered = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT InvalidArgument = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT EndOfList = static_cast<HRESULT>(0x89998012u);
inline constexpr HRESULT NotSupported = static_cast<HRESULT>(0x89998002u);
inline constexpr HRESULT OutOfBoardMemory = static_cast<HRESULT>(0xE313F001u);
inline constexpr HRESULT Unplugged = static_cast<HRESULT>(0xE3370005u);
} // namespace mv_result

// Engine event handle; 0 is no handle.
using MvEventHandle = std::uint64_t;
inline constexpr std::uint32_t kMvInfinite = 0xFFFFFFFFu;
inline constexpr std::uint32_t kMvWaitObject0 = 0;
inline constexpr std::uint32_t kMvWaitTimeout = 258;
inline constexpr std::uint32_t kMvWaitFailed = 0xFFFFFFFFu;
inline constexpr std::uint32_t kMvMaximumWaitObjects = 64;

// Resolution record, handed to the engine unchanged (same layout as the studio's mode table).
struct SMvResolutionInfo {
    std::uint32_t size; // 28
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t componentBitCount;
    std::uint32_t aspectRatio; // 1 4:3, 2 16:9
    std::uint32_t frameRate;   // 1 24, 2 23.98, 3 25, 4 30, 5 29.97, 6 50, 7 60, 8 59.94
    std::uint32_t scanMode;    // 1, 2 interlaced, 3 progressive, 4 segmented frame
};
static_assert(sizeof(SMvResolutionInfo) == 28);

// Time scale and frame duration of a frame-rate code (units per second, units per frame).
void mvFrameRate(std::uint32_t rateCode, std::uint32_t& scale, std::uint32_t& duration);

// Hardware profile record: kind at byte 8, value at byte 12, UTF-16 name at byte 16, board code
// at byte 540.
struct SMvHardwareProfileInfo {
    std::uint8_t bytes[544];
};
static_assert(sizeof(SMvHardwareProfileInfo) == 544);

struct SMvHardwareInformationText {
    std::uint32_t size; // 132
    char text[128];
};
static_assert(sizeof(SMvHardwareInformationText) == 132);

// Board surface creation record (72 bytes, words as listed by the capture pipeline).
struct SMvCreateSurfaceDescription {
    std::uint32_t words[18];
};
static_assert(sizeof(SMvCreateSurfaceDescription) == 72);

// Surface description (88 bytes): word 0 size, 1 width, 2 height, 5 row pitch, 9 buffer size.
struct SMvSurfaceDescription {
    std::uint32_t words[22];
};
static_assert(sizeof(SMvSurfaceDescription) == 88);

// Host surface record. The buffer address is a pointer (it does not fit a 32-bit word here), so
// the record is wider than the 80 bytes of the 32-bit layout; the other words keep their order.
struct SMvUserBufferSurfaceDescription {
    std::uint32_t size;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t one3;
    std::uint32_t rowPitch; // word 5 of the board surface's description
    std::uint32_t zero5;
    std::uint32_t componentBitCount;
    std::uint32_t bufferSize;
    void* buffer;
    std::uint32_t surfaceValue;
    std::uint32_t one10;
    std::uint32_t scanKind; // 3 interlaced, 4 progressive
    std::uint32_t one12;
    std::uint32_t definitionClass;
    float zero14, zero15;
    std::uint8_t zero64, zero65;
    std::uint32_t twelve17;
    std::uint8_t zero72[5];
};

// Lock record: word 0 size 28, word 4 row pitch, the buffer address last.
struct SMvLockSurfaceDescription {
    std::uint32_t size;
    std::uint32_t words1to3[3];
    std::uint32_t rowPitch;
    std::uint32_t word5;
    void* buffer;
};

struct SMvaWaveFormatInfo {
    std::uint32_t size; // 24
    std::uint32_t channels;
    std::uint32_t formatType; // 1
    std::uint32_t samplesPerSec;
    std::uint32_t bitsPerSample;
    std::uint32_t validBitsPerSample;
};
static_assert(sizeof(SMvaWaveFormatInfo) == 24);

// Board audio buffer creation record (44 bytes).
struct SMvCreateAudioSamplesDescription {
    std::uint32_t size; // 44
    std::uint32_t bufferBytes;
    std::uint32_t scanKind;
    std::uint32_t five;
    std::uint8_t zero16, zero17;
    SMvaWaveFormatInfo wave;
};
static_assert(sizeof(SMvCreateAudioSamplesDescription) == 44);

// Host audio buffer record (the buffer address is a pointer, as for surfaces).
struct SMvUserBufferAudioSamplesDescription {
    std::uint32_t size;
    void* buffer;
    std::uint32_t bufferBytes;
    std::uint32_t bufferBytes2;
    std::uint32_t scanKind;
    std::uint8_t zero20, zero21;
    SMvaWaveFormatInfo wave;
};

// IO information records.
enum EMvIOInfo : std::uint32_t { keIOInfoVideo = 1, keIOInfoAudioCapture = 5, keIOInfoMisc = 6 };
struct SMvIOInfoMisc {
    std::uint32_t words[30]; // word 18 video input channels, 20 audio capture channels, 22..28 audio masks
};
static_assert(sizeof(SMvIOInfoMisc) == 120);
struct SMvIOInfoVideo {
    std::uint32_t size; // 12
    std::uint32_t supportedInputs;
    std::uint32_t reserved;
};
struct SMvIOInfoAudioCapture {
    std::uint32_t size; // 8
    std::uint32_t supportedSources;
};

class IMvUnknown {
public:
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;

protected:
    virtual ~IMvUnknown() = default;
};

class IMvFlexEngine;

class IMvHardwareProfileEnumerator : public IMvUnknown {
public:
    virtual HRESULT Next(std::uint32_t count, SMvHardwareProfileInfo* records, std::uint32_t* fetched) = 0;
};

class IMvFlexEngineCreator : public IMvUnknown {
public:
    virtual HRESULT QueryInterface(const MvGuid& iid, void** out) = 0;
    virtual HRESULT CreateFlexEngine(std::uint32_t profileKind, std::uint32_t profileValue,
                                     const SMvResolutionInfo& resolution, std::uint32_t flags,
                                     IMvFlexEngine** out) = 0;
};

class IMvHardwareInformation : public IMvUnknown {
public:
    virtual HRESULT GetInformation(std::uint32_t index, std::uint32_t item, void* record, std::uint32_t size) = 0;
};

class IMvAVContent : public IMvUnknown {
public:
    virtual HRESULT IncrementWriteCount() = 0;
    virtual HRESULT SignalWriteCompletion() = 0; // gives one write reference back
    virtual HRESULT IncrementReadCount() = 0;
    virtual HRESULT SignalReadCompletion() = 0; // gives one read reference back
    virtual HRESULT ResetSynchronization() = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT SetTimeStampInfo(std::int64_t time) = 0;
    virtual HRESULT GetTimeStampInfo(std::int64_t* time) = 0;
    virtual HRESULT GetWriteCompletionEvent(MvEventHandle* event) = 0;
};

class IMvSurface : public IMvAVContent {
public:
    virtual HRESULT Lock(std::uint32_t a, std::uint32_t b, SMvLockSurfaceDescription* record) = 0;
    virtual HRESULT Unlock(std::uint32_t a, std::uint32_t b) = 0;
    virtual HRESULT AssignUserBufferReference(const SMvUserBufferSurfaceDescription* record) = 0;
    virtual HRESULT ChangeScanMode(std::uint32_t scanMode) = 0;
    virtual HRESULT GetSurfaceDescription(SMvSurfaceDescription* record) = 0;
};

class IMvAudioSamples : public IMvAVContent {
public:
    virtual HRESULT AssignUserBufferReference(const SMvUserBufferAudioSamplesDescription* record) = 0;
    virtual HRESULT SetLength(std::uint32_t bytes) = 0;
    virtual HRESULT GetBufferAndLength(void** buffer, std::uint32_t* bytes) = 0;
    virtual HRESULT GetValidBufferLengthInSamples(std::uint32_t* samples) = 0;
};

class IMvVideoCaptureControl : public IMvUnknown {
public:
    virtual HRESULT CaptureBuffer(IMvSurface* surface) = 0;
};

class IMvAudioCaptureControl : public IMvUnknown {
public:
    virtual HRESULT CaptureBuffer(IMvAudioSamples* samples) = 0;
};

class IMvIODeviceControl : public IMvUnknown {
public:
    virtual HRESULT GetIOInfo(std::uint32_t kind, void* record, std::uint32_t size, std::uint32_t channel) = 0;
    virtual HRESULT ControlVideoSource(std::uint32_t op, std::uint32_t* kindMask, std::uint32_t zero,
                                       std::uint32_t channel) = 0;
    virtual HRESULT ControlCaptureAudioSource(std::uint32_t op, std::uint32_t* sourceMask, std::uint32_t channel) = 0;
};

class IMvInputOutputIndependent : public IMvUnknown {
public:
    virtual HRESULT GetIODeviceControl(std::uint32_t value, IMvIODeviceControl** out) = 0;
    virtual HRESULT GetVideoCaptureControl(std::uint32_t channel, IMvVideoCaptureControl** out) = 0;
    virtual HRESULT GetAudioCaptureControl(std::uint32_t channel, IMvAudioCaptureControl** out) = 0;
    virtual HRESULT ControlGenlockResolution(std::uint32_t op, const SMvResolutionInfo* resolution) = 0;
    virtual HRESULT ControlVideoCaptureResolution(std::uint32_t op, const SMvResolutionInfo* resolution,
                                                  std::uint32_t channel) = 0;
};

class IMvFlexEngine : public IMvUnknown {
public:
    virtual HRESULT GetHardwareInformation(IMvHardwareInformation** out) = 0;
    virtual HRESULT GetInputOutputIndependent(IMvInputOutputIndependent** out) = 0;

    // Events: 0 when none could be made (GetLastError says why).
    virtual MvEventHandle CreateEvent(const void* attributes, bool manualReset, bool initialState,
                                      const char* name) = 0;
    virtual bool SetEvent(MvEventHandle event) = 0;
    virtual bool ResetEvent(MvEventHandle event) = 0;
    virtual bool CloseHandle(MvEventHandle event) = 0;
    virtual std::uint32_t WaitForSingleObject(MvEventHandle event, std::uint32_t timeoutMs) = 0;
    // Waits until one of the events is signalled; gives kMvWaitObject0 + its index.
    virtual std::uint32_t WaitForMultipleObjects(std::uint32_t count, const MvEventHandle* events, bool waitAll,
                                                 std::uint32_t timeoutMs) = 0;
    virtual std::uint32_t GetLastError() = 0;

    virtual HRESULT CreateSurfaceEx(const SMvCreateSurfaceDescription* record, std::uint32_t scanMode,
                                    IMvSurface** out) = 0;
    virtual HRESULT CreateSurfaceForUserBuffer(IMvSurface** out) = 0;
    virtual HRESULT CreateAudioSamples(const SMvCreateAudioSamplesDescription* record, IMvAudioSamples** out) = 0;
    virtual HRESULT CreateAudioSamplesForUserBuffer(IMvAudioSamples** out) = 0;
    virtual HRESULT CopySurface(IMvSurface* source, std::uint32_t a, IMvSurface* destination, std::uint32_t b,
                                std::uint32_t c, std::uint32_t d) = 0;
    virtual HRESULT CopyAudioSamples(IMvAudioSamples* source, IMvAudioSamples* destination, std::uint32_t a) = 0;
};

// Makes the engine's creator object (class CLSID_IMvFlexEngineCreator). Gives
// mv_result::ClassNotRegistered while the engine is not installed.
HRESULT MvCoCreateInstance(const MvGuid& clsid, const MvGuid& iid, void** out);
