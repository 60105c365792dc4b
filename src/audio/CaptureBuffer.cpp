#include "audio/CaptureBuffer.h"

#include <cstring>

CaptureBuffer::CaptureBuffer(size_t initialBytes, int blockAlign, size_t packetBytes)
    : m_data(initialBytes), m_blockAlign(blockAlign > 0 ? static_cast<size_t>(blockAlign) : 1),
      // room for a repeated sample frame, whatever the channel count (16 bytes covered 8 channels only)
      m_margin(m_blockAlign > 16 ? m_blockAlign : 16), m_packetBytes(packetBytes)
{
}

void CaptureBuffer::append(const void* data, size_t bytes)
{
    if (m_fill + bytes + m_margin > m_data.size())
        m_data.resize(2 * (m_fill + bytes + m_margin));
    if (data)
        std::memcpy(m_data.data() + m_fill, data, bytes);
    else
        std::memset(m_data.data() + m_fill, 0, bytes);
    m_fill += bytes;
    m_sinceStep += bytes;
}

void CaptureBuffer::correct(int& correction)
{
    if (correction == 0) {
        m_sinceStep = 0; // a correction asked later counts from then
        return;
    }
    if (m_fill < m_blockAlign)
        return;
    if (m_packetBytes > 0) {
        if (m_sinceStep < m_packetBytes)
            return;
        m_sinceStep -= m_packetBytes;
    }
    if (correction < 0) {
        std::memcpy(m_data.data() + m_fill, m_data.data() + m_fill - m_blockAlign, m_blockAlign);
        m_fill += m_blockAlign;
        ++correction;
    } else if (correction > 0) {
        m_fill -= m_blockAlign;
        --correction;
    }
}
