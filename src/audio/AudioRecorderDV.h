#pragma once

#include "audio/AudioRecorderBase.h"

// The sound of the selected camera or capture card: records nothing itself but asks the camera
// source to deliver the device's audio straight to the target with this recorder's source id.
class AudioRecorderDV : public AudioRecorderBase {
public:
    AudioRecorderDV();
    ~AudioRecorderDV() override;

    bool Init() override;
    bool Start() override;
    bool Stop() override;
    bool Destroy() override;
    bool PrepStart() override;
    bool PrepStop() override;
    void SetVolume(double volume) override;
    void SetMono(bool mono) override;
    bool GetSupportedFormat(int& rate, int& format, int& channels) override;
    bool IsFormatSupported(int rate, int format, int channels) override;

private:
    // Runs a command through the tree the target belongs to.
    void run(class Command& command);
};
