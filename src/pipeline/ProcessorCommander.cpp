#include "pipeline/ProcessorCommander.h"

#include "audio/MixerCommander.h"
#include "core/CommandPacket.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/Log.h"
#include "core/ThreadWrapperCommander.h"
#include "pipeline/ColorCorrectionCommander.h"
#include "pipeline/ColorspaceConverterCommander.h"
#include "pipeline/ConstantFrameRate.h"
#include "pipeline/MultiQualityCommander.h"
#include "pipeline/PipelineEnvironment.h"
#include "pipeline/PreviewCommander.h"
#include "pipeline/RescalerCommander.h"
#include "pipeline/UvMeterCommander.h"
#include "video/effects/EffectsCommander.h"

ProcessorCommander::ProcessorCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, false)
{
    log("Creating ProcessorCommander");
    setKind(kKind);
    m_wrapper = new ThreadWrapperCommander(this, "ProcessorThreadWrapperCommander", true);
    m_wrapper->setKind(CommanderKind::WrapperProcessor);
    m_colorspace = new ColorspaceConverterCommander(this, "ColorspaceConverterCommander");
    m_correction = new ColorCorrectionCommander(this, "ColorCorrectionCommander");
    m_rescaler = new RescalerCommander(this, "RescalerCommander");
    m_constantRate = new ConstantFrameRate(this, "ConstantFrameRateCommander");
    EffectsCommander::Seams effects;
    effects.settings = [] { return pipelineSettings(); };
    effects.allocator = []() -> PacketMemoryAllocator* { return pipelineAllocator(); };
    m_effects = new EffectsCommander(this, "EffectsCommander", std::move(effects));
    m_mixer = new MixerCommander(this, "MixerCommander");
    m_preview = new PreviewCommander(this, "PreviewCommander");
    m_uvMeter = new UvMeterCommander(this, "UvMeter");
    m_multiQuality = new MultiQualityCommander(this, "MultiQualityCommander");
    for (CommandTarget* stage : stages())
        addChild(stage);

    // The video road: first colour pass, crop and scale, the effects (which mix the video
    // sources), the mixer (which passes pictures on), correction, the preview (which copies
    // each picture for the window and passes it on at once), the frame grid, the per-profile
    // copies, the second colour pass. The audio road: the mixer, then the preview. The level
    // meter is a child without pins.
    using Colorspace = ColorspaceConverterCommander;
    connect(m_wrapper, Video, VideoPin);
    connect(m_wrapper, Audio, AudioPin);
    m_wrapper->connect(m_colorspace, VideoPin, Colorspace::FirstPass);
    m_colorspace->connect(m_rescaler, Colorspace::FirstPass, VideoPin);
    m_rescaler->connect(m_effects, VideoPin, EffectsCommander::PicturesIn);
    m_effects->connect(m_mixer, EffectsCommander::MixOut, VideoPin);
    m_mixer->connect(m_correction, VideoPin, VideoPin);
    m_correction->connect(m_preview, VideoPin, VideoPin);
    m_preview->connect(m_constantRate, VideoPin, VideoPin);
    m_constantRate->connect(m_multiQuality, VideoPin, VideoPin);
    m_multiQuality->connect(m_colorspace, VideoPin, Colorspace::SecondPass);
    m_colorspace->connect(this, Colorspace::SecondPass, FinishedVideo);
    m_wrapper->connect(m_mixer, AudioPin, AudioPin);
    m_mixer->connect(m_preview, AudioPin, AudioPin);
    m_preview->connect(this, AudioPin, FinishedAudio);
    log("Creating ProcessorCommander Done");
}

ProcessorCommander::~ProcessorCommander()
{
    m_wrapper->stopThreads(false);
    m_preview->stopThreads(false);
    const std::vector<CommandTarget*> destructionOrder{m_wrapper,  m_correction,   m_colorspace, m_rescaler,
                                                      m_constantRate, m_effects, m_mixer,      m_preview,
                                                      m_uvMeter,  m_multiQuality};
    for (CommandTarget* stage : destructionOrder) {
        removeChild(stage);
        delete stage;
    }
}

std::vector<CommandTarget*> ProcessorCommander::stages() const
{
    return {m_wrapper, m_colorspace, m_correction, m_rescaler, m_constantRate, m_effects, m_mixer, m_preview,
            m_uvMeter, m_multiQuality};
}

void ProcessorCommander::ReceivePacket(Packet* packet, int inPin)
{
    switch (inPin) {
    case Video:
    case Audio:
    case FinishedVideo:
    case FinishedAudio:
        sendPacket(packet, inPin);
        break;
    default:
        delete packet;
    }
}

void ProcessorCommander::OnStopCommandPacket() {}

void ProcessorCommander::OnStartCommandPacket(CommandPacket*) {}
