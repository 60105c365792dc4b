#include "ludocap/core/SharedFrameBuffer.h"

#include "ludocap/core/AgentLog.h"
#include "ludocap/core/SharedSection.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace ludocap {

void makeFrameMappingName(const char* prefix, char* out, std::size_t size)
{
    static std::atomic<unsigned> counter {0};
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local {};
    ::localtime_r(&now.tv_sec, &local);
    std::snprintf(out, size, "%s-%d%02d%02d-%02d%02d%02d%01d-%d-%u", prefix, local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 100000000L),
                  static_cast<int>(::getpid()), counter.fetch_add(1) + 1);
}

bool SharedFrameBuffer::Create(int newWidth, int newHeight, int newBytesPerPixel, int alignment)
{
    if (created) {
        Debug_Info("delete SharedBuffer. ");
        Close();
    }
    filled = false;
    width = newWidth > 0 ? newWidth / 4 * 4 : 0;
    height = newHeight > 0 ? newHeight : 0;
    bytesPerPixel = newBytesPerPixel > 0 ? newBytesPerPixel : 0;
    const int align = alignment > 0 ? alignment : 1;
    stride = (width * bytesPerPixel + align - 1) / align * align;
    const std::size_t size = frameBytes();
    if (size == 0 || !m_mapping.createSealed(name, size)) {
        Debug_Info("CreateSharedBuffer: Unable to open the shared area. ");
        Debug_Info("CreateSharedBuffer: Error Create SharedBuffer. ");
        return false;
    }
    Debug_Info("CreateSharedBuffer: Shared memory has been successfully opened....x(%d) y(%d) size(%zu) ", width, height,
               size);
    created = true;
    return true;
}

void SharedFrameBuffer::Close()
{
    // The studio's view of the file stays valid until it drops it.
    m_mapping.close();
    created = false;
    filled = false;
}

std::size_t SharedFrameBuffer::frameBytes() const
{
    if (width <= 0 || height <= 0 || stride <= 0)
        return 0;
    return static_cast<std::size_t>(height) * static_cast<std::size_t>(stride);
}

uint8_t* SharedFrameBuffer::frameView() const
{
    const std::size_t need = frameBytes();
    // The file is sealed at its size: nobody can cut it short under the view.
    if (!created || need == 0 || m_mapping.size() < need)
        return nullptr;
    return static_cast<uint8_t*>(m_mapping.data());
}

void publishFrameGeometry(const SharedFrameBuffer& handed)
{
    const bool picture = handed.filled;
    std::atomic_ref<int32_t>(sg_SharedFrame->m_width).store(picture ? handed.width : 0, std::memory_order_relaxed);
    std::atomic_ref<int32_t>(sg_SharedFrame->m_height).store(picture ? handed.height : 0, std::memory_order_relaxed);
    std::atomic_ref<int32_t>(sg_SharedFrame->m_bpp)
        .store(picture ? handed.bytesPerPixel * 8 : 0, std::memory_order_relaxed);
}

FrameHandOver handOverFrame(SharedFrameBuffer& a, SharedFrameBuffer& b)
{
    std::atomic_ref<uint8_t> bufferIndex(sg_SharedFrame->m_bufferIndex);
    const uint8_t index = bufferIndex.load(std::memory_order_relaxed) ? 0 : 1;
    FrameHandOver turn = index == 1 ? FrameHandOver {b, a} : FrameHandOver {a, b};
    publishFrameGeometry(turn.handed);
    bufferIndex.store(index, std::memory_order_release);
    return turn;
}

} // namespace ludocap
