#include "audio/AudioPlayBase.h"

#include "audio/AudioPlayMMsystem.h"
#include "audio/AudioPlayWas.h"
#include "audio/AudioDeviceCommon.h"

AudioPlayBase::~AudioPlayBase() = default;
bool AudioPlayBase::Create(int, int, int) { return true; }
void AudioPlayBase::Stop() {}
void AudioPlayBase::Write(const void*, int, double) {}
double AudioPlayBase::GetPlayPosition() { return 0.0; }
double AudioPlayBase::GetQueuedDuration() { return 0.0; }

AudioPlayBase* createAudioPlayer()
{
    if (AudioDeviceCommon::soundServerSide())
        return new AudioPlayWas;
    return new AudioPlayMMsystem;
}
