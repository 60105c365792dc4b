#pragma once
// A V4L2 camera as a capture source (libv4l2): its formats, sizes and frame intervals become
// the capabilities; streaming uses memory-mapped buffers handed downstream without a copy.
#include "platform/dshow/CaptureFilter.h"

#include <string>

struct v4l2_buffer;

class V4l2CaptureFilter : public CaptureFilter {
public:
    // Opens the device node to read its capabilities; `ok()` tells whether that worked.
    explicit V4l2CaptureFilter(std::string deviceNode);
    ~V4l2CaptureFilter() override;
    bool ok() const { return m_ok; }
    // The subtype for a V4L2 pixel format (GUID_NULL when the layer has none).
    static GUID subtypeOf(std::uint32_t pixelFormat);
    static std::uint32_t pixelFormatOf(const GUID& subtype);
    // The folder whose "video<N>" nodes are the cameras in place of the ones udev lists, from
    // STREVIX_V4L2_DIR (test set-ups without camera hardware); null when unset.
    static const char* deviceFolder();
    // A capture device's driver card name and bus; false when the node is no capture device.
    static bool describe(const std::string& node, std::string& card, std::string& bus);

protected:
    bool openStream(const AM_MEDIA_TYPE& mt) override;
    void closeStream() override;
    Capture captureFrame(MediaSample& sample, REFERENCE_TIME& time) override;

private:
    void readCapabilities();
    // Why a filled buffer cannot go downstream (null when it can): more bytes than its buffer
    // holds, a picture of another size than the one set, a JPEG cut short, a camera's error mark.
    const char* refusalOf(const v4l2_buffer& buf) const;
    void addSize(std::vector<CaptureFormat>& caps, std::uint32_t pixelFormat, std::uint32_t w, std::uint32_t h);
    std::string m_node;
    int m_fd = -1;
    bool m_ok = false;
    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };
    std::vector<Buffer> m_buffers;
    int m_queued = -1; // buffer handed downstream, given back at the next capture
    std::uint32_t m_frameBytes = 0; // an uncompressed picture's bytes; 0 for a compressed stream
    bool m_jpeg = false;
    long m_refused = 0;
    std::int64_t m_firstStamp = -1;
    std::uint32_t m_lastSequence = 0;
    bool m_haveSequence = false;
};
