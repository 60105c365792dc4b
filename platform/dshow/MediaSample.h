#pragma once
// One buffer travelling downstream: data pointer, valid length, stream time and, when the
// format changed, the new media type.
#include "platform/dshow/MediaType.h"

#include <vector>

class MediaSample {
public:
    MediaSample() = default;
    MediaSample(const MediaSample&) = delete;
    MediaSample& operator=(const MediaSample&) = delete;
    ~MediaSample();

    HRESULT GetPointer(std::uint8_t** buffer);
    long GetSize() const { return long(m_size); }
    long GetActualDataLength() const { return long(m_length); }
    HRESULT SetActualDataLength(long length);
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) const;
    void SetTime(REFERENCE_TIME start, REFERENCE_TIME end);
    // S_FALSE and null when the format did not change; otherwise a copy the caller deletes.
    HRESULT GetMediaType(AM_MEDIA_TYPE** mt);
    void SetMediaType(const AM_MEDIA_TYPE* mt);

    // Points the sample at memory owned elsewhere (a device buffer) for one delivery.
    void attach(std::uint8_t* data, std::size_t size, std::size_t length);
    // Makes the sample own a buffer of at least `size` bytes (kept between frames).
    std::uint8_t* reserve(std::size_t size);

private:
    std::vector<std::uint8_t> m_own;
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_length = 0;
    REFERENCE_TIME m_start = 0, m_end = 0;
    bool m_timeValid = false;
    AM_MEDIA_TYPE* m_type = nullptr;
};
