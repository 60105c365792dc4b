#include "audio/AudioTestStages.h"

namespace {
AudioTestStages& installed()
{
    static AudioTestStages stages;
    return stages;
}
} // namespace

void setAudioTestStages(AudioTestStages stages) { installed() = std::move(stages); }
const AudioTestStages& audioTestStages() { return installed(); }
