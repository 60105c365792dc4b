#pragma once
// The built-in test camera: the test pattern at the formats and rates a webcam offers (YUY2
// and NV12 at 1 to 30 frames per second, Motion-JPEG at 30), paced by the steady clock. A
// camera with its own sound also has output pin 1, a capture pin of 16-bit PCM that sends the
// tone of ToneStream while the graph runs.
#include "platform/dshow/CaptureFilter.h"
#include "platform/dshow/CaptureTimes.h"
#include "platform/dshow/TestPattern.h"
#include "platform/dshow/cardaudio/ToneStream.h"

#include <memory>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// Shared between a test-camera entry and the filters made from it, so a test can make the
// camera fall silent or follow how many frames it made.
struct TestPatternControl {
    std::atomic<bool> stalled{false};
    std::atomic<long> framesMade{0};
};

class TestPatternFilter : public CaptureFilter {
public:
    explicit TestPatternFilter(std::shared_ptr<TestPatternControl> control = nullptr,
                               std::vector<CaptureFormat> formats = {});
    // A device of its own kind that streams the test pattern (the simulated cards).
    TestPatternFilter(const GUID& classId, std::shared_ptr<TestPatternControl> control,
                      std::vector<CaptureFormat> formats);
    ~TestPatternFilter() override;
    // The formats of the default camera.
    static std::vector<CaptureFormat> defaultFormats();
    // Gives the camera its sound pin (once, before it joins a graph).
    void addSound(ToneCapability format);
    bool isSoundPin(const Pin& pin) const { return m_tone && &pin == &m_tone->pin(); }

    void outputTypes(const Pin& pin, std::vector<MediaType>& out) const override;
    HRESULT Run() override;
    HRESULT Stop() override;

protected:
    bool openStream(const AM_MEDIA_TYPE& mt) override;
    void closeStream() override;
    Capture captureFrame(MediaSample& sample, REFERENCE_TIME& time) override;

private:
    bool encodeJpeg(MediaSample& sample);
    std::shared_ptr<TestPatternControl> m_control;
    TestPattern m_pattern;
    GUID m_subtype = GUID_NULL;
    int m_width = 0, m_height = 0;
    REFERENCE_TIME m_interval = 333333;
    std::uint32_t m_frame = 0;
    std::chrono::steady_clock::time_point m_start;
    CaptureTimeLog m_times; // open while streaming when a bench asks for the pictures' times
    AVCodecContext* m_jpeg = nullptr;
    AVFrame* m_picture = nullptr;
    AVPacket* m_packet = nullptr;
    ToneCapability m_soundFormat{0, 0};
    std::unique_ptr<ToneStream> m_tone;
};
