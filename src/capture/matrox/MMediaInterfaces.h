#pragma once
// The Matrox capture-device layer as its one user (the device adapter) sees it: devices with
// indexed video inputs, standards and audio sources, and the observers that receive frames and
// sample buffers stamped on one time base.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mmedia {

struct VideoFormat {
    std::uint32_t pixelFormat; // 0x10550000 standard definition, 0x10550001 high definition
    std::uint32_t fieldOrder;  // 1, 2 interlaced; 0 progressive
    std::uint32_t aspect;      // numerator << 16 | denominator
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t timeScale;
    std::uint32_t frameDuration;
};

struct AudioFormat {
    std::uint32_t formatCode; // channels × 256 + 4 (4-byte samples)
    std::uint32_t rate;
    std::uint32_t divisor;
};

struct VideoBuffer {
    const void* address;
    std::int32_t pitch;
};

class IVideoObserver {
public:
    virtual ~IVideoObserver() = default;
    // Stamp in units of the video format's time scale; the buffer is valid during the call.
    virtual void OnVideoFrame(std::uint64_t stamp, const VideoBuffer* buffer) = 0;
    // The capture has stopped for good after failures it could not recover from.
    virtual void OnCaptureFailed() = 0;
    virtual void OnCaptureEnd() = 0;
};

class IAudioObserver {
public:
    virtual ~IAudioObserver() = default;
    // Position in samples at 48000 per second.
    virtual void OnAudioSamples(std::uint64_t position, const void* buffer, std::uint32_t count) = 0;
    virtual void OnCaptureFailed() = 0;
    virtual void OnCaptureEnd() = 0;
};

class ICaptureDevice {
public:
    virtual ~ICaptureDevice() = default;
    // Both give the count before the change; Release deletes the device when it drops to 0.
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual void GetName(std::string& out) = 0;
    virtual void GetId(std::string& out) = 0;
    virtual void GetInputs(std::vector<std::string>& out) = 0;
    virtual int GetInput() = 0;
    // std::out_of_range "Media Input index out of range".
    virtual void SetInput(int index) = 0;
    virtual void GetStandards(std::vector<std::pair<std::string, std::string>>& out) = 0;
    virtual int GetStandard() = 0;
    // std::out_of_range "Media Standard index out of range".
    virtual void SetStandard(int index) = 0;
    virtual void GetAudioSources(std::vector<std::string>& out) = 0;
    // -1 when the selected input has no audio source.
    virtual int GetAudioSource() = 0;
    // Negative: no audio. std::out_of_range "Audio Source index out of range" at or above the count.
    virtual void SetAudioSource(int index) = 0;
    virtual void GetVideoFormat(VideoFormat& out) = 0;
    virtual void GetAudioFormat(AudioFormat& out) = 0;
    // Throws on failure; no capture is left running then.
    virtual void StartCapture(IVideoObserver* video, IAudioObserver* audio) = 0;
    // Returns once the capture is torn down; no observer call comes after it.
    virtual void StopCapture() = 0;
};

} // namespace mmedia
