#pragma once
// Base of the capture sources: one capture output pin, the stream configuration over a list
// of capabilities, the dropped-frame counters, and a streaming thread that delivers frames
// downstream while the graph runs.
#include "platform/dshow/Filter.h"

#include <atomic>
#include <condition_variable>
#include <thread>

struct CaptureFormat {
    MediaType type;                 // the capability's type (VIDEOINFOHEADER block)
    REFERENCE_TIME minInterval = 0; // fastest frame interval, 100-ns units
    REFERENCE_TIME maxInterval = 0; // slowest frame interval
};

class CaptureFilter : public Filter, public IAMStreamConfig, public IAMDroppedFrames {
public:
    explicit CaptureFilter(const GUID& classId);
    ~CaptureFilter() override;

    HRESULT SetFormat(const AM_MEDIA_TYPE* mt) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, std::uint8_t* caps) override;
    HRESULT GetNumDropped(long* dropped) override;
    HRESULT GetNumNotDropped(long* notDropped) override;

    void outputTypes(const Pin& pin, std::vector<MediaType>& out) const override;
    HRESULT Run() override;
    HRESULT Stop() override;
    long framesDelivered() const { return m_delivered; }

protected:
    enum class Capture { Frame, None, Lost };
    void setCapabilities(std::vector<CaptureFormat> caps) { m_caps = std::move(caps); }
    const std::vector<CaptureFormat>& capabilities() const { return m_caps; }
    // Opens the device for the connection type; false fails Run.
    virtual bool openStream(const AM_MEDIA_TYPE& mt) = 0;
    virtual void closeStream() = 0;
    // One frame into `sample` with its stream time. None: nothing within a short wait (the
    // thread checks for stop and asks again); Lost: the device is gone, the stream ends.
    virtual Capture captureFrame(MediaSample& sample, REFERENCE_TIME& time) = 0;
    // Sleeps until `deadline` or until stop is asked; false when stop was asked.
    bool sleepUntil(std::chrono::steady_clock::time_point deadline);
    bool stopRequested() const { return m_stop; }
    std::atomic<long> m_dropped{0};

private:
    void streamLoop();
    std::vector<CaptureFormat> m_caps;
    MediaType m_format; // set by SetFormat; majortype GUID_NULL when none
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_delivered{0};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_finished = true;
    MediaSample m_sample;
};
