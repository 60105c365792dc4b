#pragma once

#include "core/CommandTarget.h"
#include "publish/h264/AacEncoderPtr.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class SetStopTimePointFromSourceCmd;

class AudioFrame;
class AudioFrameConvertor;

// The audio encoder of one quality profile: mixed 16-bit PCM on input pin 0, cut into chunks of
// 1024 frames and encoded to AAC, one AudioFrame (codec 5) per chunk on output pin 0.
class MP3EncoderCommander : public CommandTarget {
public:
    static constexpr CommanderKind kCommanderKind = CommanderKind::Mp3Encoder;
    static constexpr int kChunkFrames = 1024;

    MP3EncoderCommander(CommandTarget* parent, const std::string& name);
    ~MP3EncoderCommander() override;

    void initialize() override;

    struct Handled;
    void on(const SetStopTimePointFromSourceCmd& c);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    bool isRunning() const { return m_running; }
    int profileIndex() const { return m_profileIndex; }
    int aacFramesMade() const { return m_aacFramesMade; }
    int inputFill() const { return m_inputFill; }
    AacEncoderPtr& encoder() { return m_encoder; }

private:
    void appendFrame(const AudioFrame& frame, int bytes);
    int encodeChunks(const AudioFrame& frame, int64_t base);
    // One output frame of the first bytes of m_encoded, with like's header, at position.
    void sendAac(int bytes, const AudioFrame& like, int64_t position);
    void drainEncoder();

    bool m_running = false;
    int m_profileIndex = 10;
    std::vector<uint8_t> m_inputBuffer;
    int m_inputFill = 0;
    int m_bufferedFrames = 0;
    int64_t m_consumedFrames = 0;
    int m_sampleRate = 44100;
    int m_channels = 2;
    int m_bitsPerSample = 16;
    int m_bitrate = 128;
    AudioFrameConvertor* m_convertor = nullptr;
    AacEncoderPtr m_encoder;
    int m_framesReceived = 0;
    int m_aacFramesMade = 0;
    int64_t m_nextAacPosition = 0; // the position after the last frame sent
    int m_skipFirst = 0;
    int m_leadingSilence = 0;
    // The cut is set by a command on the commander thread and read for every frame on the audio
    // thread: the time is stored before the flag is released, and read after it is acquired.
    std::atomic<double> m_cutTime{0.0};
    std::atomic<bool> m_cut{false};
    std::string m_rawDumpPath;
    std::vector<uint8_t> m_encoded; // one access unit, reused
    bool m_partialFrameLogged = false;
};
