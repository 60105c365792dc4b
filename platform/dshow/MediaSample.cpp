#include "platform/dshow/MediaSample.h"

#include "platform/dshow/FaultInjection.h"

MediaSample::~MediaSample() { DeleteMediaType(m_type); }

HRESULT MediaSample::GetPointer(std::uint8_t** buffer)
{
    if (!buffer)
        return E_POINTER;
    const HRESULT fault = dshow::injectedFault("MediaSample::GetPointer");
    if (FAILED(fault))
        return fault;
    *buffer = m_data;
    return S_OK;
}

HRESULT MediaSample::SetActualDataLength(long length)
{
    if (length < 0 || std::size_t(length) > m_size)
        return E_INVALIDARG;
    m_length = std::size_t(length);
    return S_OK;
}

HRESULT MediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) const
{
    if (!m_timeValid)
        return VFW_E_WRONG_STATE;
    if (start)
        *start = m_start;
    if (end)
        *end = m_end;
    return S_OK;
}

void MediaSample::SetTime(REFERENCE_TIME start, REFERENCE_TIME end)
{
    m_start = start;
    m_end = end;
    m_timeValid = true;
}

HRESULT MediaSample::GetMediaType(AM_MEDIA_TYPE** mt)
{
    if (!mt)
        return E_POINTER;
    *mt = nullptr;
    if (!m_type)
        return S_FALSE;
    *mt = CreateMediaType(m_type);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

void MediaSample::SetMediaType(const AM_MEDIA_TYPE* mt)
{
    DeleteMediaType(m_type);
    m_type = mt ? CreateMediaType(mt) : nullptr;
}

void MediaSample::attach(std::uint8_t* data, std::size_t size, std::size_t length)
{
    m_data = data;
    m_size = size;
    m_length = length;
}

std::uint8_t* MediaSample::reserve(std::size_t size)
{
    if (m_own.size() < size)
        m_own.resize(size);
    m_data = m_own.data();
    m_size = m_own.size();
    return m_data;
}
