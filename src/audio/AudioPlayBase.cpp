#include "audio/AudioPlayBase.h"

#include "audio/AudioPlayMMsystem.h"
#include "audio/AudioPlayWas.h"
#include "os/SystemHelpers.h"

AudioPlayBase::~AudioPlayBase() = default;
bool AudioPlayBase::Create(int, int, int) { return true; }
void AudioPlayBase::Stop() {}
void AudioPlayBase::Write(const void*, int, double) {}
double AudioPlayBase::GetPlayPosition() { return 0.0; }
double AudioPlayBase::GetQueuedDuration() { return 0.0; }

AudioPlayBase* createAudioPlayer()
{
    if (os::isWindowsVersion6())
        return new AudioPlayWas;
    return new AudioPlayMMsystem;
}
