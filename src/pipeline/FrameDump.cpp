#include "pipeline/FrameDump.h"

#include "core/DebugLog.h"
#include "core/VideoFrame.h"
#include "video/kernels/ColorConvert.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/stat.h>

#include <jpeglib.h>

namespace {

// libjpeg reports errors through a callback that must not return: it jumps back into
// writeJpeg with the library's message.
struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void leaveOnJpegError(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings (corrupt-data notes and the like) are not written to stderr.
void ignoreJpegMessage(j_common_ptr) {}

// Writes packed R, G, B rows (width * 3 bytes apart) to file as one baseline JPEG. Only
// trivially destructible objects live here, as the error path leaves through longjmp.
bool writeJpeg(std::FILE* file, const uint8_t* rgb, int width, int height, int quality, char* message,
               std::size_t messageSize)
{
    jpeg_compress_struct info {};
    JpegError error {};
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = leaveOnJpegError;
    error.base.output_message = ignoreJpegMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::snprintf(message, messageSize, "%s", error.message);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + info.next_scanline * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

LocalTime LocalTime::now()
{
    const std::time_t seconds = std::time(nullptr);
    std::tm parts {};
    localtime_r(&seconds, &parts);
    LocalTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    return t;
}

FrameDump::FrameDump(Clock clock) : m_clock(std::move(clock)) {}

void FrameDump::begin(const std::string& folder)
{
    m_count = 0;
    m_failureReported = false;
    m_enabled = !folder.empty();
    if (!m_enabled) {
        m_folder.clear();
        return;
    }
    m_folder = folder + "/";
    logf1("EncoderCommander::OnStartCommandPacket Debug image saving Enable to (%s)", m_folder);
    const LocalTime t = m_clock();
    char sub[64];
    std::snprintf(sub, sizeof sub, "jpeg_%d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    // The folder is the user's choice and is used as given; the names below it are ours.
    const std::string dated = m_folder + sub;
    if (::mkdir(dated.c_str(), 0777) == 0) {
        m_folder = dated + "/";
    } else {
        const int error = errno;
        logf3("EncoderCommander: cannot make the dump folder %s (%s), saving into %s", dated, std::strerror(error),
              m_folder);
    }
    // Room for the longest name the counter, the size and the date can make.
    m_path.assign(m_folder.size() + 128, '\0');
}

void FrameDump::reportFailure(const char* reason)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    logf2("EncoderCommander: cannot save the debug image %s (%s)", m_path.data(), reason);
}

bool FrameDump::save(const VideoFrame& frame)
{
    if (!m_enabled || frame.pixelFormat != PixelYUV12)
        return false;
    const int width = frame.width;
    const int height = frame.height;
    const int stride = frame.stride;
    const LocalTime t = m_clock();
    std::snprintf(m_path.data(), m_path.size(), "%sframe_%.5d_%dx%d_%.4d.%.2d.%.2d_%.2d.%.2d.%.2d.jpg",
                  m_folder.c_str(), m_count, width, height, t.year, t.month, t.day, t.hour, t.minute, t.second);
    char reason[JMSG_LENGTH_MAX] = "";

    // Luma, then two chroma planes of a quarter of its size each, with half its stride.
    const int64_t lumaBytes = int64_t(stride) * height;
    if (width <= 0 || height <= 0 || stride < width || !frame.data || frame.length < lumaBytes * 3 / 2) {
        std::snprintf(reason, sizeof reason, "stride %d, %d bytes do not hold the picture", stride, frame.length);
        reportFailure(reason);
        return false;
    }
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    if (m_rgb.size() < bytes) {
        try {
            m_rgb.resize(bytes);
        } catch (const std::bad_alloc&) {
            reportFailure("out of memory");
            return false;
        }
    }
    const uint8_t* y = frame.data;
    const uint8_t* u = y + lumaBytes;
    const uint8_t* v = u + lumaBytes / 4;
    kernels::convertI420ToRgb24(y, u, v, stride, stride / 2, stride / 2, m_rgb.data(), width, height, width * 3);

    std::FILE* file = std::fopen(m_path.data(), "wb");
    if (!file) {
        reportFailure(std::strerror(errno));
        return false;
    }
    bool written = writeJpeg(file, m_rgb.data(), width, height, kQuality, reason, sizeof reason);
    if (std::fclose(file) != 0 && written) {
        written = false;
        std::snprintf(reason, sizeof reason, "%s", std::strerror(errno));
    }
    if (!written) {
        // A half-written file is no picture: it goes.
        std::remove(m_path.data());
        reportFailure(reason);
        return false;
    }
    m_failureReported = false;
    ++m_count;
    return true;
}
