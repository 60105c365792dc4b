#pragma once
// One Matrox board as an mmedia::ICaptureDevice, and the time-stamp converter that puts the
// engine times of its frames and sample buffers on one time base.
#include "capture/matrox/MMediaInterfaces.h"
#include "capture/matrox/MatroxCapture.h"
#include "capture/matrox/MatroxEngine.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace mmedia {

// Engine times (100-ns ticks) to stamps in units of the video time scale, rounded to whole
// frames; audio positions derive from the same stamps.
class CStampConverter {
public:
    explicit CStampConverter(std::uint32_t rateCode);
    std::uint64_t convert(std::int64_t engineTime);
    std::uint32_t audioMultiplier() const { return m_audioMultiplier; }
    std::uint32_t audioDivisor() const { return m_audioDivisor; }

private:
    std::uint64_t rounded(std::uint64_t ticks) const;
    std::mutex m_lock;
    std::int64_t m_last = 0;
    std::uint64_t m_stamp = 0;
    std::uint32_t m_multiplier, m_divisor, m_audioMultiplier, m_audioDivisor, m_duration;
    bool m_first = true;
};

struct MatroxInput {
    std::string name;
    std::uint32_t kindMask;
    std::uint32_t channel;
    int standardCount;
    int standard = 0;
    int audioSource = -1;
};

struct MatroxAudioSource {
    std::string name;
    std::uint32_t sourceMask;
    std::uint32_t channel;
    SMvaWaveFormatInfo wave;
};

struct MatroxStandard {
    std::string name;
    std::string pixelFormat;
    SMvResolutionInfo resolution;
    std::uint32_t surfaceValue;
    std::uint32_t definitionClass;
};

class CMatroxCaptureDevice : public ICaptureDevice {
public:
    CMatroxCaptureDevice(IMvFlexEngine* engine, std::string name, std::string id);
    ~CMatroxCaptureDevice() override;
    CMatroxCaptureDevice(const CMatroxCaptureDevice&) = delete;
    CMatroxCaptureDevice& operator=(const CMatroxCaptureDevice&) = delete;

    long AddRef() override;
    long Release() override;
    void GetName(std::string& out) override { out = m_name; }
    void GetId(std::string& out) override { out = m_id; }
    void GetInputs(std::vector<std::string>& out) override;
    int GetInput() override { return m_input; }
    void SetInput(int index) override;
    void GetStandards(std::vector<std::pair<std::string, std::string>>& out) override;
    int GetStandard() override;
    void SetStandard(int index) override;
    void GetAudioSources(std::vector<std::string>& out) override;
    int GetAudioSource() override;
    void SetAudioSource(int index) override;
    void GetVideoFormat(VideoFormat& out) override;
    void GetAudioFormat(AudioFormat& out) override;
    void StartCapture(IVideoObserver* video, IAudioObserver* audio) override;
    void StopCapture() override;

    class CRun;

private:
    void BuildInputs(const SMvIOInfoMisc& info);
    void BuildStandards();
    void BuildAudioSources(const SMvIOInfoMisc& info);

    std::atomic<long> m_refs{1};
    matrox::Ref<IMvFlexEngine> m_engine;
    matrox::Ref<IMvInputOutputIndependent> m_io;
    matrox::Ref<IMvIODeviceControl> m_control;
    std::string m_name, m_id;
    std::vector<MatroxInput> m_inputs;
    int m_input = 0;
    std::vector<MatroxAudioSource> m_audioSources;
    std::vector<MatroxStandard> m_standards;
    std::unique_ptr<CRun> m_run;
};

// The video format of a standard row (frame rate, aspect, field order, definition class).
VideoFormat videoFormatOf(const MatroxStandard& standard);

} // namespace mmedia
