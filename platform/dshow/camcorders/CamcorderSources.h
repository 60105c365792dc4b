#pragma once
// The simulated camcorders: a DV camcorder and an HDV camera that replay a recorded file in
// real time, looping at its end, as capture filters found through the device enumeration.
// The DV camcorder sends whole DV frames (one interleaved audio-video stream, or a DV video
// stream) on its own clock, and loses the frames nobody took in time (counted as dropped); the
// HDV camera sends its MPEG-2 transport stream in packet-aligned chunks at the file's byte rate.
#include "platform/dshow/CaptureFilter.h"
#include "platform/dshow/DeviceEnumerator.h"

#include <string>
#include <vector>

// What a recording holds, read with the container library; ok false when it cannot be read.
struct RecordingInfo {
    bool ok = false;
    int width = 0, height = 0;
    double frameRate = 0;
    int audioRate = 0, audioChannels = 0;
    double durationSec = 0;
};
RecordingInfo probeRecording(const std::string& path);

class DvCamcorderFilter : public CaptureFilter, public IAMExtDevice, public IAMExtTransport {
public:
    enum class Output { Interleaved, VideoOnly };
    DvCamcorderFilter(const std::string& path, Output output);
    ~DvCamcorderFilter() override;
    bool ok() const { return m_ok; }

    void outputTypes(const Pin& pin, std::vector<MediaType>& out) const override;
    HRESULT GetCapability(long capability, long* value, double* dblValue) override;
    HRESULT get_Mode(long* mode) override;
    HRESULT put_Mode(long mode) override;
    HRESULT GetTransportBasicParameters(long param, long* value, std::string* text) override;

protected:
    bool openStream(const AM_MEDIA_TYPE& mt) override;
    void closeStream() override;
    Capture captureFrame(MediaSample& sample, REFERENCE_TIME& time) override;

private:
    bool m_ok = false;
    bool m_pal = false;
    std::vector<std::uint8_t> m_data;
    std::size_t m_frameBytes = 0;
    std::size_t m_frames = 0;
    REFERENCE_TIME m_frameTime = 333667;
    std::uint64_t m_sent = 0; // the number of the next frame on the tape
    std::chrono::steady_clock::time_point m_start;
    long m_mode = 0;
};

class HdvCameraFilter : public CaptureFilter {
public:
    explicit HdvCameraFilter(const std::string& path);
    ~HdvCameraFilter() override;
    bool ok() const { return m_ok; }
    void outputTypes(const Pin& pin, std::vector<MediaType>& out) const override;

protected:
    bool openStream(const AM_MEDIA_TYPE& mt) override;
    void closeStream() override;
    Capture captureFrame(MediaSample& sample, REFERENCE_TIME& time) override;

private:
    bool m_ok = false;
    std::vector<std::uint8_t> m_data;
    double m_bytesPerSecond = 0;
    std::size_t m_pos = 0;
    std::uint64_t m_sent = 0;
    std::chrono::steady_clock::time_point m_start;
};

// Device entries for the registry: a DV camcorder or an HDV camera replaying `path`.
DeviceEntry dvCamcorderEntry(const std::string& devicePath, const std::string& name, const std::string& file,
                             DvCamcorderFilter::Output output = DvCamcorderFilter::Output::Interleaved);
DeviceEntry hdvCameraEntry(const std::string& devicePath, const std::string& name, const std::string& file);
