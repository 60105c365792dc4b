#pragma once
// The stage between the sources and the encoders: hands video (in 0) and audio (in 3) to a
// thread wrapper of its own and runs them there through the processing chain; finished
// video leaves on out 1, audio on out 4.
#include "core/CommandTarget.h"

#include <vector>

class ThreadWrapperCommander;
class ColorspaceConverterCommander;
class ColorCorrectionCommander;
class RescalerCommander;
class ConstantFrameRate;
class EffectsCommander;
class MixerCommander;
class MultiQualityCommander;
class PreviewCommander;
class UvMeterCommander;

class ProcessorCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::Processor;
    // Each number is both an in pin and the out pin of the same number: the sources' media comes
    // in on Video and Audio and goes out on them to the wrapper; the chain's finished media
    // comes back in on FinishedVideo and FinishedAudio and goes out on them to the encoders.
    enum Pin : int { Video = 0, FinishedVideo = 1, Audio = 3, FinishedAudio = 4 };
    ProcessorCommander(CommandTarget* parent, const std::string& name);
    ~ProcessorCommander() override;

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    ThreadWrapperCommander* wrapper() const { return m_wrapper; }
    MixerCommander* mixer() const { return m_mixer; }
    UvMeterCommander* uvMeter() const { return m_uvMeter; }
    EffectsCommander* effects() const { return m_effects; }
    PreviewCommander* preview() const { return m_preview; }

private:
    // In the order of the children (the order in which commands reach them).
    std::vector<CommandTarget*> stages() const;

    ThreadWrapperCommander* m_wrapper;
    ColorspaceConverterCommander* m_colorspace;
    ColorCorrectionCommander* m_correction;
    RescalerCommander* m_rescaler;
    ConstantFrameRate* m_constantRate;
    EffectsCommander* m_effects;
    MixerCommander* m_mixer;
    PreviewCommander* m_preview;
    UvMeterCommander* m_uvMeter;
    MultiQualityCommander* m_multiQuality;
};
