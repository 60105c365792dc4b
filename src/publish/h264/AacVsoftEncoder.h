#pragma once

class CommandTarget;
struct vssaac_encoder;

// The AAC LC encoder of the audio encoder stage over the codec kit: raw access units out, the
// AudioSpecificConfig announced with SendAudioConfigCmd at every Initialize and the measured
// bitrate reported with NotifyAudioBitrateCmd.
class AacVsoftEncoder {
public:
    AacVsoftEncoder();
    virtual ~AacVsoftEncoder();
    AacVsoftEncoder(const AacVsoftEncoder&) = delete;
    AacVsoftEncoder& operator=(const AacVsoftEncoder&) = delete;

    virtual void Destroy();
    virtual bool Initialize();
    // outLength: the output buffer's capacity on entry (it must hold minOutputBytes), the access
    // unit's bytes on return (0 while the encoder fills its delay); outTime its time in ms.
    // False only without an open encoder (or a null argument).
    virtual bool EncodeSample(const unsigned char* pcm, int bytes, unsigned char* out, int* outLength, double* outTime);
    virtual void SendAvcc();
    // At a stop, before Destroy: the first call ends the stream so the encoder gives up the units
    // its delay holds back; each call takes one of them as EncodeSample does (outLength 0 when
    // none is left). False only without an open encoder (or a null argument).
    bool Drain(unsigned char* out, int* outLength, double* outTime);
    virtual void setEncoderParams(int channels, int bitsPerSample, int sampleRate, int bitrate);
    virtual void getEncoderParams(int* channels, int* bitsPerSample, int* sampleRate, int* bitrate, int* reserved1,
                                  int* reserved2);

    // The commander through whose tree the commands run (its root); null: they are not sent.
    void setCommandTarget(CommandTarget* target) { m_target = target; }
    int minOutputBytes() const { return m_minOutputBytes; }
    bool isOpen() const { return m_kit != nullptr; }

private:
    // Takes at most one access unit and keeps the bitrate notice; the unit's bytes (0 for none).
    int takeUnit(unsigned char* out, int capacity, double* outTime);

    int m_channels = 2;
    int m_bitsPerSample = 16;
    int m_sampleRate = 44100;
    int m_bitrate = 128;
    vssaac_encoder* m_kit = nullptr;
    int m_minOutputBytes = 0;
    int m_calls = 0;
    int m_accessUnits = 0;
    double m_lastNoticeTime = 0.0;
    int m_bytesSinceNotice = 0;
    bool m_configSent = false;
    bool m_draining = false;
    CommandTarget* m_target = nullptr;
};
