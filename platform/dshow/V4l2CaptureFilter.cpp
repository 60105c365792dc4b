#include "platform/dshow/V4l2CaptureFilter.h"

#include "platform/dshow/DshowLog.h"

#include <libv4l2.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>

namespace {
const GUID CLSID_V4l2Camera{0x5E1C7A10, 0x2B3D, 0x4C8E, {0x9A, 0x51, 0x70, 0x13, 0xE2, 0x44, 0x0C, 0x02}};

int xioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

// The sizes offered from a camera that gives a range of sizes rather than a list.
constexpr std::pair<std::uint32_t, std::uint32_t> kCommonSizes[] = {
    {160, 120}, {320, 240}, {640, 360}, {640, 480}, {800, 600}, {960, 540}, {1024, 768}, {1280, 720}, {1280, 960},
    {1920, 1080}};

int bitsOf(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_MJPG)
        return 24;
    if (subtype == MEDIASUBTYPE_RGB32)
        return 32;
    if (subtype == MEDIASUBTYPE_NV12 || subtype == MEDIASUBTYPE_I420)
        return 12;
    return 16;
}
} // namespace

GUID V4l2CaptureFilter::subtypeOf(std::uint32_t pf)
{
    switch (pf) {
    case V4L2_PIX_FMT_YUYV: return MEDIASUBTYPE_YUY2; // same byte order as YUY2
    case V4L2_PIX_FMT_UYVY: return MEDIASUBTYPE_UYVY;
    case V4L2_PIX_FMT_MJPEG: return MEDIASUBTYPE_MJPG;
    case V4L2_PIX_FMT_JPEG: return MEDIASUBTYPE_MJPG;
    case V4L2_PIX_FMT_YUV420: return MEDIASUBTYPE_I420;
    case V4L2_PIX_FMT_NV12: return MEDIASUBTYPE_NV12;
    case V4L2_PIX_FMT_BGR24: return MEDIASUBTYPE_RGB24; // B, G, R in memory
    case V4L2_PIX_FMT_RGB565: return MEDIASUBTYPE_RGB565;
    default: return GUID_NULL;
    }
}

std::uint32_t V4l2CaptureFilter::pixelFormatOf(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_YUYV) return V4L2_PIX_FMT_YUYV;
    if (subtype == MEDIASUBTYPE_UYVY) return V4L2_PIX_FMT_UYVY;
    if (subtype == MEDIASUBTYPE_MJPG) return V4L2_PIX_FMT_MJPEG;
    if (subtype == MEDIASUBTYPE_I420) return V4L2_PIX_FMT_YUV420;
    if (subtype == MEDIASUBTYPE_NV12) return V4L2_PIX_FMT_NV12;
    if (subtype == MEDIASUBTYPE_RGB24) return V4L2_PIX_FMT_BGR24;
    if (subtype == MEDIASUBTYPE_RGB565) return V4L2_PIX_FMT_RGB565;
    return 0;
}

const char* V4l2CaptureFilter::deviceFolder()
{
    const char* folder = std::getenv("STREVIX_V4L2_DIR");
    return folder && *folder ? folder : nullptr;
}

bool V4l2CaptureFilter::describe(const std::string& node, std::string& card, std::string& bus)
{
    const int fd = v4l2_open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    v4l2_capability cap{};
    bool capture = false;
    if (xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
        const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        capture = (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
        card.assign(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
        bus.assign(reinterpret_cast<const char*>(cap.bus_info),
                   strnlen(reinterpret_cast<const char*>(cap.bus_info), sizeof cap.bus_info));
    }
    v4l2_close(fd);
    return capture;
}

V4l2CaptureFilter::V4l2CaptureFilter(std::string deviceNode) : CaptureFilter(CLSID_V4l2Camera), m_node(std::move(deviceNode))
{
    m_fd = v4l2_open(m_node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        dshow::logf("V4l2CaptureFilter: cannot open %s (errno %d)", m_node.c_str(), errno);
        return;
    }
    v4l2_capability cap{};
    if (xioctl(m_fd, VIDIOC_QUERYCAP, &cap) == 0) {
        const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        m_ok = (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
    }
    if (m_ok)
        readCapabilities();
    m_ok = m_ok && !capabilities().empty();
}

V4l2CaptureFilter::~V4l2CaptureFilter()
{
    Stop();
    if (m_fd >= 0)
        v4l2_close(m_fd);
}

void V4l2CaptureFilter::addSize(std::vector<CaptureFormat>& caps, std::uint32_t pixelFormat, std::uint32_t width,
                                std::uint32_t height)
{
    const GUID subtype = subtypeOf(pixelFormat);
    const int w = int(width), h = int(height);
    // A camera with a list of rates gives one capability per rate, fastest first, as it can
    // run at those only; one with a range of rates gives that range.
    std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> ranges;
    for (std::uint32_t k = 0; k < 64; ++k) {
        v4l2_frmivalenum iv{};
        iv.index = k;
        iv.pixel_format = pixelFormat;
        iv.width = width;
        iv.height = height;
        if (xioctl(m_fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) < 0)
            break;
        const v4l2_fract f = iv.type == V4L2_FRMIVAL_TYPE_DISCRETE ? iv.discrete : iv.stepwise.min;
        const v4l2_fract g = iv.type == V4L2_FRMIVAL_TYPE_DISCRETE ? iv.discrete : iv.stepwise.max;
        if (f.denominator == 0 || g.denominator == 0 || f.numerator == 0 || g.numerator == 0)
            continue;
        ranges.emplace_back(REFERENCE_TIME(10000000) * f.numerator / f.denominator,
                            REFERENCE_TIME(10000000) * g.numerator / g.denominator);
        if (iv.type != V4L2_FRMIVAL_TYPE_DISCRETE)
            break;
    }
    if (ranges.empty())
        ranges.emplace_back(333333, 333333);
    std::sort(ranges.begin(), ranges.end());
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    for (const auto& [fastest, slowest] : ranges) {
        CaptureFormat f;
        makeVideoInfoType(f.type.get(), subtype, w, subtype == MEDIASUBTYPE_RGB24 ? -h : h, bitsOf(subtype), fastest);
        f.minInterval = fastest;
        f.maxInterval = slowest;
        caps.push_back(std::move(f));
    }
}

void V4l2CaptureFilter::readCapabilities()
{
    // The camera's own formats, in its order. libv4l2 adds formats it converts from those
    // (RGB and planar YUV at each size, made in this process at a cost of CPU time); they are
    // listed only for a camera none of whose own formats the layer takes.
    std::vector<std::uint32_t> native, emulated;
    for (std::uint32_t i = 0; native.size() + emulated.size() < 64; ++i) {
        v4l2_fmtdesc desc{};
        desc.index = i;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(m_fd, VIDIOC_ENUM_FMT, &desc) < 0)
            break;
        if (subtypeOf(desc.pixelformat) != GUID_NULL)
            ((desc.flags & V4L2_FMT_FLAG_EMULATED) ? emulated : native).push_back(desc.pixelformat);
    }
    std::vector<CaptureFormat> caps;
    for (const std::uint32_t pixelFormat : native.empty() ? emulated : native) {
        for (std::uint32_t s = 0; s < 64 && caps.size() < 256; ++s) {
            v4l2_frmsizeenum size{};
            size.index = s;
            size.pixel_format = pixelFormat;
            if (xioctl(m_fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0)
                break;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                addSize(caps, pixelFormat, size.discrete.width, size.discrete.height);
                continue;
            }
            // A range of sizes: the common picture sizes inside it, on its step grid.
            const v4l2_frmsize_stepwise& r = size.stepwise;
            for (const auto& [w, h] : kCommonSizes)
                if (w >= r.min_width && w <= r.max_width && h >= r.min_height && h <= r.max_height &&
                    (r.step_width == 0 || (w - r.min_width) % r.step_width == 0) &&
                    (r.step_height == 0 || (h - r.min_height) % r.step_height == 0))
                    addSize(caps, pixelFormat, w, h);
            break;
        }
    }
    setCapabilities(std::move(caps));
}

bool V4l2CaptureFilter::openStream(const AM_MEDIA_TYPE& mt)
{
    const BITMAPINFOHEADER* bih = bitmapHeaderOf(mt);
    if (m_fd < 0 || !bih)
        return false;
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = std::uint32_t(bih->biWidth);
    fmt.fmt.pix.height = std::uint32_t(std::abs(bih->biHeight));
    fmt.fmt.pix.pixelformat = pixelFormatOf(mt.subtype);
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(m_fd, VIDIOC_S_FMT, &fmt) < 0 || fmt.fmt.pix.pixelformat != pixelFormatOf(mt.subtype) ||
        int(fmt.fmt.pix.width) != bih->biWidth || int(fmt.fmt.pix.height) != std::abs(bih->biHeight)) {
        dshow::logf("V4l2CaptureFilter: %s refuses the format (errno %d)", m_node.c_str(), errno);
        return false;
    }
    const REFERENCE_TIME interval = frameTimeOf(mt);
    if (interval > 0) {
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = std::uint32_t(interval);
        parm.parm.capture.timeperframe.denominator = 10000000;
        xioctl(m_fd, VIDIOC_S_PARM, &parm);
    }
    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(m_fd, VIDIOC_REQBUFS, &req) < 0 || req.count < 2)
        return false;
    m_frameBytes = imageSizeOf(mt.subtype, bih->biWidth, bih->biHeight);
    m_jpeg = mt.subtype == MEDIASUBTYPE_MJPG;
    m_buffers.assign(req.count, {});
    for (std::uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (xioctl(m_fd, VIDIOC_QUERYBUF, &buf) < 0)
            return closeStream(), false;
        if (buf.length < m_frameBytes) {
            dshow::logf("V4l2CaptureFilter: %s gives buffers of %u bytes for pictures of %u", m_node.c_str(), buf.length,
                        m_frameBytes);
            return closeStream(), false;
        }
        void* p = v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buf.m.offset);
        if (p == MAP_FAILED)
            return closeStream(), false;
        m_buffers[i] = {p, buf.length};
        if (xioctl(m_fd, VIDIOC_QBUF, &buf) < 0)
            return closeStream(), false;
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(m_fd, VIDIOC_STREAMON, &type) < 0)
        return closeStream(), false;
    m_queued = -1;
    m_firstStamp = -1;
    m_haveSequence = false;
    m_refused = 0;
    return true;
}

void V4l2CaptureFilter::closeStream()
{
    if (m_fd < 0)
        return;
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    xioctl(m_fd, VIDIOC_STREAMOFF, &type);
    for (auto& b : m_buffers)
        if (b.start)
            v4l2_munmap(b.start, b.length);
    m_buffers.clear();
    v4l2_requestbuffers req{};
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    xioctl(m_fd, VIDIOC_REQBUFS, &req);
    m_queued = -1;
}

CaptureFilter::Capture V4l2CaptureFilter::captureFrame(MediaSample& sample, REFERENCE_TIME& time)
{
    if (m_queued >= 0) {
        v4l2_buffer back{};
        back.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        back.memory = V4L2_MEMORY_MMAP;
        back.index = std::uint32_t(m_queued);
        xioctl(m_fd, VIDIOC_QBUF, &back);
        m_queued = -1;
    }
    pollfd pfd{m_fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, 100);
    if (ready < 0 && errno != EINTR)
        return Capture::Lost;
    if (ready <= 0)
        return Capture::None;
    if (pfd.revents & (POLLERR | POLLHUP))
        return Capture::Lost;
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (xioctl(m_fd, VIDIOC_DQBUF, &buf) < 0)
        return errno == EAGAIN ? Capture::None : Capture::Lost;
    if (buf.index >= m_buffers.size())
        return Capture::None;
    if (m_haveSequence && buf.sequence > m_lastSequence + 1)
        m_dropped += long(buf.sequence - m_lastSequence - 1);
    m_lastSequence = buf.sequence;
    m_haveSequence = true;
    m_queued = int(buf.index); // given back at the next capture, whether it goes downstream or not
    if (const char* why = refusalOf(buf)) {
        // Left out; the next picture is whole again. The first few are logged, then one in a hundred.
        ++m_dropped;
        if (++m_refused <= 5 || m_refused % 100 == 0)
            dshow::logf("V4l2CaptureFilter: %s: picture %u of %u bytes %s, skipped (%ld so far)", m_node.c_str(),
                        buf.sequence, buf.bytesused, why, m_refused);
        return Capture::None;
    }
    const std::int64_t stamp = std::int64_t(buf.timestamp.tv_sec) * 10000000 + std::int64_t(buf.timestamp.tv_usec) * 10;
    if (m_firstStamp < 0)
        m_firstStamp = stamp;
    time = stamp - m_firstStamp;
    sample.attach(static_cast<std::uint8_t*>(m_buffers[buf.index].start), m_buffers[buf.index].length, buf.bytesused);
    return Capture::Frame;
}

const char* V4l2CaptureFilter::refusalOf(const v4l2_buffer& buf) const
{
    if (buf.flags & V4L2_BUF_FLAG_ERROR)
        return "is marked damaged by the camera";
    const Buffer& b = m_buffers[buf.index];
    if (buf.bytesused > b.length)
        return "overruns its buffer";
    if (m_frameBytes != 0 && buf.bytesused != m_frameBytes)
        return "does not fit the picture size set";
    if (m_jpeg) {
        // A JPEG starts with its start-of-image marker and ends with its end-of-image marker;
        // some cameras pad the buffer with zeros after it. One cut short on the bus has none.
        const auto* p = static_cast<const std::uint8_t*>(b.start);
        std::size_t end = buf.bytesused;
        while (end > 0 && p[end - 1] == 0)
            --end;
        if (end < 4 || p[0] != 0xFF || p[1] != 0xD8)
            return "is no JPEG picture";
        if (p[end - 2] != 0xFF || p[end - 1] != 0xD9)
            return "is a JPEG picture cut short";
    }
    return nullptr;
}
