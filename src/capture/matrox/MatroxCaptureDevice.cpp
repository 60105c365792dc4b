#include "capture/matrox/MatroxCaptureDevice.h"

#include "core/tables/StaticTables.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace mmedia {

// ---- time stamps ----

CStampConverter::CStampConverter(std::uint32_t rateCode)
{
    struct Row {
        std::uint32_t m, d, am, ad, duration;
    };
    Row row;
    switch (rateCode) {
    case 1: row = {3, 1250, 2, 1, 1000}; break;
    case 2: row = {3, 1250, 2, 1, 1001}; break;
    case 4: row = {3, 1000, 8, 5, 1000}; break;
    case 5: row = {3, 1000, 8, 5, 1001}; break;
    case 7: row = {3, 500, 4, 5, 1000}; break;
    case 8: row = {3, 500, 4, 5, 1001}; break;
    case 6: row = {1, 200, 24, 25, 1000}; break;
    default: row = {1, 400, 48, 25, 1000}; break;
    }
    m_multiplier = row.m;
    m_divisor = row.d;
    m_audioMultiplier = row.am;
    m_audioDivisor = row.ad;
    m_duration = row.duration;
}

std::uint64_t CStampConverter::rounded(std::uint64_t ticks) const
{
    const std::uint64_t d = (ticks * m_multiplier + m_divisor / 2) / m_divisor;
    const std::uint64_t half = d + m_duration / 2;
    return half - half % m_duration;
}

std::uint64_t CStampConverter::convert(std::int64_t t)
{
    std::lock_guard<std::mutex> l(m_lock);
    if (m_first) {
        m_first = false;
        m_last = t;
        m_stamp = 0;
        return 0;
    }
    if (t >= m_last) {
        m_stamp += rounded(std::uint64_t(t - m_last));
        m_last = t;
        return m_stamp;
    }
    return m_stamp - rounded(std::uint64_t(m_last - t));
}

// ---- a running capture ----

class CMatroxCaptureDevice::CRun {
public:
    CRun(std::uint32_t rateCode) : m_converter(rateCode), m_video(this), m_audio(this) {}

    struct Video : matrox::CVideoCapture::IObserver {
        explicit Video(CRun* run) : run(run) {}
        void OnFrame(std::int64_t time, const void* buffer, std::int32_t pitch) override
        {
            const VideoBuffer b{buffer, pitch};
            observer->OnVideoFrame(run->m_converter.convert(time), &b);
        }
        void OnStopped() override { observer->OnCaptureEnd(); }
        void OnFailed() override { observer->OnCaptureFailed(); }
        CRun* run;
        IVideoObserver* observer = nullptr;
    };
    struct Audio : matrox::CAudioCapture::IObserver {
        explicit Audio(CRun* run) : run(run) {}
        void OnSamples(std::int64_t time, const void* buffer, std::uint32_t count) override
        {
            const CStampConverter& c = run->m_converter;
            std::uint64_t s = run->m_converter.convert(time) * c.audioMultiplier() / c.audioDivisor();
            const std::int64_t gap = std::int64_t(expected) - std::int64_t(s);
            if (gap >= -2 && gap <= 2)
                s = expected;
            expected = s + count;
            observer->OnAudioSamples(s, buffer, count);
        }
        void OnStopped() override { observer->OnCaptureEnd(); }
        void OnFailed() override { observer->OnCaptureFailed(); }
        CRun* run;
        IAudioObserver* observer = nullptr;
        std::uint64_t expected = 0;
    };

    CStampConverter m_converter;
    Video m_video;
    Audio m_audio;
    std::unique_ptr<matrox::CVideoCapture> m_videoCapture;
    std::unique_ptr<matrox::CAudioCapture> m_audioCapture;

    ~CRun()
    {
        m_audioCapture.reset(); // audio first, then video
        m_videoCapture.reset();
    }
};

// ---- the device ----

CMatroxCaptureDevice::CMatroxCaptureDevice(IMvFlexEngine* engine, std::string name, std::string id)
    : m_engine(matrox::Ref<IMvFlexEngine>::share(engine)), m_name(std::move(name)), m_id(std::move(id))
{
    m_io = matrox::AcquireIo(engine);
    m_control = matrox::AcquireIoDeviceControl(m_io.get());
    SMvIOInfoMisc info;
    matrox::GetIoDeviceInfo(m_control.get(), info);
    BuildInputs(info);
    BuildAudioSources(info);
}

CMatroxCaptureDevice::~CMatroxCaptureDevice()
{
    m_run.reset();
    m_control.reset();
    m_io.reset();
    m_engine.reset();
}

long CMatroxCaptureDevice::AddRef() { return m_refs.fetch_add(1); }

long CMatroxCaptureDevice::Release()
{
    const long before = m_refs.fetch_sub(1);
    if (before == 1)
        delete this;
    return before;
}

void CMatroxCaptureDevice::BuildInputs(const SMvIOInfoMisc& info)
{
    struct Kind {
        const char* name;
        std::uint32_t bit;
    };
    static const Kind kKinds[] = {{"SDI", 0x8},       {"SDTI", 0x10},      {"HDMI", 0x40},   {"DVI", 0x20},
                                  {"Composite", 0x1}, {"Component", 0x2}, {"S-Video", 0x4}};
    std::vector<std::uint32_t> filed[7];
    for (std::uint32_t mask = info.words[18]; mask; mask &= mask - 1) {
        const std::uint32_t channel = mask & (~mask + 1);
        const std::uint32_t kinds = matrox::GetVideoChannelSupportedInputs(m_control.get(), channel);
        for (int k = 0; k < 7; ++k)
            if (kinds & kKinds[k].bit)
                filed[k].push_back(channel);
    }
    BuildStandards();
    for (int k = 0; k < 7; ++k) {
        for (std::size_t n = 0; n < filed[k].size(); ++n) {
            std::string name = kKinds[k].name;
            if (filed[k].size() > 1)
                name += " #" + std::to_string(n);
            m_inputs.push_back({name, kKinds[k].bit, filed[k][n], int(m_standards.size())});
        }
    }
}

void CMatroxCaptureDevice::BuildStandards()
{
    auto add = [this](int row) {
        const auto& mode = tables::kMatroxVideoModes[row];
        MatroxStandard s{mode.name, mode.pixelFormat, {}, mode.extra1, mode.extra2};
        static_assert(sizeof(mode.standard) == sizeof(SMvResolutionInfo));
        std::memcpy(&s.resolution, &mode.standard, sizeof s.resolution);
        m_standards.push_back(std::move(s));
    };
    for (int row = 0; row <= 5; ++row)
        add(row);
    for (const auto& group : tables::kMatroxModeGroups) {
        SMvResolutionInfo test;
        std::memcpy(&test, &tables::kMatroxVideoModes[group.representative].standard, sizeof test);
        if (matrox::isFailure(m_io->ControlGenlockResolution(3, &test)))
            continue;
        for (int row = group.first; row <= group.last; ++row)
            add(row);
    }
}

void CMatroxCaptureDevice::BuildAudioSources(const SMvIOInfoMisc& info)
{
    struct Kind {
        const char* name;
        std::uint32_t bits;
        std::uint32_t channels;
    };
    const Kind kinds[] = {
        {"Analog", 0x1, std::uint32_t(std::popcount(info.words[24]))},
        {"SDI", 0x1FE, 2 * std::uint32_t(std::popcount(info.words[22]))},
        {"HDMI", 0x40000, 2 * std::uint32_t(std::popcount(info.words[28]))},
        {"AES/EBU", 0x1FE00, 2 * std::uint32_t(std::popcount(info.words[26]))},
        {"Microphone", 0x20000, 1},
    };
    std::vector<std::pair<std::uint32_t, std::uint32_t>> filed[5]; // (intersection, channel)
    for (std::uint32_t mask = info.words[20]; mask; mask &= mask - 1) {
        const std::uint32_t channel = mask & (~mask + 1);
        const std::uint32_t sources = matrox::GetAudioChannelSupportedSources(m_control.get(), channel);
        for (int k = 0; k < 5; ++k)
            if (sources & kinds[k].bits)
                filed[k].push_back({sources & kinds[k].bits, channel});
    }
    for (int k = 0; k < 5; ++k) {
        for (std::size_t n = 0; n < filed[k].size(); ++n) {
            std::string name = kinds[k].name;
            if (filed[k].size() > 1)
                name += "#" + std::to_string(n);
            SMvaWaveFormatInfo wave{24, kinds[k].channels, 1, 48000, 32, 24};
            m_audioSources.push_back({name, filed[k][n].first, filed[k][n].second, wave});
        }
    }
}

void CMatroxCaptureDevice::GetInputs(std::vector<std::string>& out)
{
    out.clear();
    for (const auto& input : m_inputs)
        out.push_back(input.name);
}

void CMatroxCaptureDevice::SetInput(int index)
{
    if (index < 0 || index >= int(m_inputs.size()))
        throw std::out_of_range("Media Input index out of range");
    m_input = index;
}

void CMatroxCaptureDevice::GetStandards(std::vector<std::pair<std::string, std::string>>& out)
{
    out.clear();
    if (m_inputs.empty())
        return;
    for (int i = 0; i < m_inputs[m_input].standardCount; ++i)
        out.emplace_back(m_standards[i].name, m_standards[i].pixelFormat);
}

int CMatroxCaptureDevice::GetStandard() { return m_inputs.empty() ? 0 : m_inputs[m_input].standard; }

void CMatroxCaptureDevice::SetStandard(int index)
{
    if (m_inputs.empty() || index < 0 || index >= m_inputs[m_input].standardCount)
        throw std::out_of_range("Media Standard index out of range");
    m_inputs[m_input].standard = index;
}

void CMatroxCaptureDevice::GetAudioSources(std::vector<std::string>& out)
{
    out.clear();
    for (const auto& source : m_audioSources)
        out.push_back(source.name);
}

int CMatroxCaptureDevice::GetAudioSource() { return m_inputs.empty() ? -1 : m_inputs[m_input].audioSource; }

void CMatroxCaptureDevice::SetAudioSource(int index)
{
    if (index >= int(m_audioSources.size()) || m_inputs.empty())
        throw std::out_of_range("Audio Source index out of range");
    m_inputs[m_input].audioSource = index < 0 ? -1 : index;
}

VideoFormat videoFormatOf(const MatroxStandard& s)
{
    VideoFormat f{};
    f.pixelFormat = s.definitionClass == 1 ? 0x10550000u : 0x10550001u;
    f.fieldOrder = s.resolution.scanMode == 1 ? 1 : s.resolution.scanMode == 2 ? 2 : 0;
    f.aspect = s.resolution.aspectRatio == 1 ? 0x00040003u : s.resolution.aspectRatio == 3 ? 0x00020001u : 0x00100009u;
    f.width = s.resolution.width;
    f.height = s.resolution.height;
    mvFrameRate(s.resolution.frameRate, f.timeScale, f.frameDuration);
    return f;
}

void CMatroxCaptureDevice::GetVideoFormat(VideoFormat& out)
{
    out = {};
    if (!m_inputs.empty())
        out = videoFormatOf(m_standards[m_inputs[m_input].standard]);
}

void CMatroxCaptureDevice::GetAudioFormat(AudioFormat& out)
{
    out = {0, 0, 0};
    const int source = GetAudioSource();
    if (source < 0)
        return;
    const auto& wave = m_audioSources[source].wave;
    out = {wave.channels * 256 + 4, wave.samplesPerSec, 1};
}

void CMatroxCaptureDevice::StartCapture(IVideoObserver* video, IAudioObserver* audio)
{
    // A second start replaces the running capture only after stopping it.
    StopCapture();
    if (m_inputs.empty())
        throw std::out_of_range("Media Input index out of range");
    const MatroxInput& input = m_inputs[m_input];
    const MatroxStandard& standard = m_standards[input.standard];
    matrox::SetVideoChannelInput(m_control.get(), input.channel, input.kindMask);
    const bool withAudio = input.audioSource >= 0 && audio;
    if (withAudio) {
        const auto& source = m_audioSources[input.audioSource];
        matrox::SetAudioChannelInput(m_control.get(), source.channel, source.sourceMask);
    }
    auto run = std::make_unique<CRun>(standard.resolution.frameRate);
    run->m_video.observer = video;
    run->m_videoCapture = std::make_unique<matrox::CVideoCapture>(m_engine.get(), &run->m_video, m_io.get(),
                                                                  input.channel, standard.resolution,
                                                                  standard.surfaceValue, standard.definitionClass);
    if (withAudio) {
        const auto& source = m_audioSources[input.audioSource];
        run->m_audio.observer = audio;
        run->m_audioCapture = std::make_unique<matrox::CAudioCapture>(m_engine.get(), &run->m_audio, m_io.get(),
                                                                      source.channel, source.wave,
                                                                      standard.resolution);
    }
    m_run = std::move(run);
}

void CMatroxCaptureDevice::StopCapture() { m_run.reset(); }

} // namespace mmedia
