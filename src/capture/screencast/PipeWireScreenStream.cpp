#include "capture/screencast/PipeWireScreenStream.h"

#include "capture/screencast/ScreenCastError.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// Where blue, green and red sit in a pixel of each format the stream accepts.
struct RgbLayout {
    spa_video_format format;
    int blue, green, red;
};
constexpr RgbLayout kLayouts[] = {
    {SPA_VIDEO_FORMAT_BGRx, 0, 1, 2}, {SPA_VIDEO_FORMAT_BGRA, 0, 1, 2}, {SPA_VIDEO_FORMAT_RGBx, 2, 1, 0},
    {SPA_VIDEO_FORMAT_RGBA, 2, 1, 0}, {SPA_VIDEO_FORMAT_xRGB, 3, 2, 1}, {SPA_VIDEO_FORMAT_ARGB, 3, 2, 1},
    {SPA_VIDEO_FORMAT_xBGR, 1, 2, 3}, {SPA_VIDEO_FORMAT_ABGR, 1, 2, 3},
};

const RgbLayout* layoutOf(std::uint32_t format)
{
    for (const RgbLayout& l : kLayouts)
        if (std::uint32_t(l.format) == format)
            return &l;
    return nullptr;
}
} // namespace

bool screenRowToBgrx(std::uint32_t format, const std::uint8_t* source, std::uint8_t* destination, int width)
{
    const RgbLayout* l = layoutOf(format);
    if (!l)
        return false;
    if (l->blue == 0 && l->green == 1 && l->red == 2) {
        std::memcpy(destination, source, std::size_t(width) * 4);
        return true;
    }
    for (int x = 0; x < width; ++x, source += 4, destination += 4) {
        destination[0] = source[l->blue];
        destination[1] = source[l->green];
        destination[2] = source[l->red];
        destination[3] = 0xff;
    }
    return true;
}

struct PipeWireScreenStream::Impl {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook streamListener{};

    mutable std::mutex lock;
    std::vector<std::uint8_t> picture; // B, G, R, X rows
    int width = 0, height = 0;
    std::uint32_t format = SPA_VIDEO_FORMAT_UNKNOWN;
    int negotiatedWidth = 0, negotiatedHeight = 0;
    bool havePicture = false;
    bool streaming = false; // in PW_STREAM_STATE_STREAMING
    std::string failure; // set once the stream failed or ended

    void failWith(const std::string& why)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (failure.empty())
            failure = why;
    }

    static void onCoreError(void* data, uint32_t id, int, int res, const char* message)
    {
        if (id == PW_ID_CORE || res == -EPIPE)
            static_cast<Impl*>(data)->failWith(std::string("PipeWire: ") + (message ? message : "connection lost"));
    }

    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
    {
        auto* self = static_cast<Impl*>(data);
        {
            std::lock_guard<std::mutex> hold(self->lock);
            self->streaming = state == PW_STREAM_STATE_STREAMING;
        }
        if (state == PW_STREAM_STATE_ERROR)
            self->failWith(std::string("PipeWire stream: ") + (error ? error : "error"));
        else if (state == PW_STREAM_STATE_UNCONNECTED)
            self->failWith("the PipeWire stream ended");
    }

    static void onParamChanged(void* data, uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<Impl*>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0 || !layoutOf(info.format))
            return;
        {
            std::lock_guard<std::mutex> hold(self->lock);
            self->format = info.format;
            self->negotiatedWidth = int(info.size.width);
            self->negotiatedHeight = int(info.size.height);
        }
        // Shared memory only: the picture is read by the processor, never imported as a texture.
        std::uint8_t buffer[256];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[1];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        pw_stream_update_params(self->stream, params, 1);
    }

    static void onProcess(void* data)
    {
        auto* self = static_cast<Impl*>(data);
        pw_buffer* newest = nullptr;
        // Only the newest waiting buffer is read; older ones go back at once.
        while (pw_buffer* b = pw_stream_dequeue_buffer(self->stream)) {
            if (newest)
                pw_stream_queue_buffer(self->stream, newest);
            newest = b;
        }
        if (!newest)
            return;
        self->take(*newest->buffer);
        pw_stream_queue_buffer(self->stream, newest);
    }

    void take(const spa_buffer& buffer)
    {
        if (buffer.n_datas < 1)
            return;
        const spa_data& d = buffer.datas[0];
        if (!d.data || !d.chunk || d.chunk->size == 0 || (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
            return;
        std::lock_guard<std::mutex> hold(lock);
        const int w = negotiatedWidth, h = negotiatedHeight;
        if (w <= 0 || h <= 0)
            return;
        const std::size_t stride = d.chunk->stride > 0 ? std::size_t(d.chunk->stride) : std::size_t(w) * 4;
        const std::size_t offset = d.chunk->offset % (d.maxsize ? d.maxsize : 1);
        // The rows read must lie inside the mapped buffer.
        if (stride < std::size_t(w) * 4 || offset + stride * std::size_t(h - 1) + std::size_t(w) * 4 > d.maxsize)
            return;
        picture.resize(std::size_t(w) * h * 4);
        const auto* source = static_cast<const std::uint8_t*>(d.data) + offset;
        for (int y = 0; y < h; ++y)
            screenRowToBgrx(format, source + stride * y, picture.data() + std::size_t(y) * w * 4, w);
        width = w;
        height = h;
        havePicture = true;
    }
};

namespace {
const pw_core_events kCoreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = &PipeWireScreenStream::Impl::onCoreError;
    return e;
}();

const pw_stream_events kStreamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = &PipeWireScreenStream::Impl::onStateChanged;
    e.param_changed = &PipeWireScreenStream::Impl::onParamChanged;
    e.process = &PipeWireScreenStream::Impl::onProcess;
    return e;
}();
} // namespace

PipeWireScreenStream::PipeWireScreenStream(int fd, std::uint32_t nodeId) : m_impl(std::make_unique<Impl>())
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    Impl& s = *m_impl;
    s.loop = pw_thread_loop_new("strevix-screen", nullptr);
    if (!s.loop) {
        ::close(fd);
        throw ScreenCastError(ScreenCastFailure::NoPipeWire, "PipeWire: no loop");
    }
    s.context = pw_context_new(pw_thread_loop_get_loop(s.loop), nullptr, 0);
    if (!s.context || pw_thread_loop_start(s.loop) < 0) {
        ::close(fd);
        throw ScreenCastError(ScreenCastFailure::NoPipeWire, "PipeWire: no context");
    }
    pw_thread_loop_lock(s.loop);
    s.core = pw_context_connect_fd(s.context, fd, nullptr, 0);
    if (!s.core) {
        const int error = errno;
        pw_thread_loop_unlock(s.loop);
        throw ScreenCastError(ScreenCastFailure::NoPipeWire,
                              std::string("PipeWire: the portal's remote cannot be reached: ") + std::strerror(error));
    }
    pw_core_add_listener(s.core, &s.coreListener, &kCoreEvents, &s);
    s.stream = pw_stream_new(s.core, "Strevix desktop",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                               PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!s.stream) {
        pw_thread_loop_unlock(s.loop);
        throw ScreenCastError(ScreenCastFailure::NoPipeWire, "PipeWire: no stream");
    }
    pw_stream_add_listener(s.stream, &s.streamListener, &kStreamEvents, &s);
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_rectangle defaultSize{1920, 1080}, minSize{1, 1}, maxSize{16384, 16384};
    spa_fraction defaultRate{30, 1}, minRate{0, 1}, maxRate{1000, 1};
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB,
                               SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_ABGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
    const int rc = pw_stream_connect(s.stream, PW_DIRECTION_INPUT, nodeId,
                                     pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    pw_thread_loop_unlock(s.loop);
    if (rc < 0)
        throw ScreenCastError(ScreenCastFailure::NoPipeWire,
                              std::string("PipeWire: the stream cannot connect: ") + std::strerror(-rc));
}

PipeWireScreenStream::~PipeWireScreenStream()
{
    Impl& s = *m_impl;
    if (s.loop)
        pw_thread_loop_stop(s.loop);
    if (s.stream)
        pw_stream_destroy(s.stream);
    if (s.core)
        pw_core_disconnect(s.core);
    if (s.context)
        pw_context_destroy(s.context);
    if (s.loop)
        pw_thread_loop_destroy(s.loop);
}

bool PipeWireScreenStream::hasPicture() const
{
    std::lock_guard<std::mutex> hold(m_impl->lock);
    if (!m_impl->failure.empty())
        throw ScreenCastError(ScreenCastFailure::NoPicture, m_impl->failure);
    return m_impl->havePicture;
}

bool PipeWireScreenStream::streaming() const
{
    std::lock_guard<std::mutex> hold(m_impl->lock);
    return m_impl->streaming && m_impl->failure.empty();
}

void PipeWireScreenStream::size(int& width, int& height) const
{
    std::lock_guard<std::mutex> hold(m_impl->lock);
    width = m_impl->width;
    height = m_impl->height;
}

void PipeWireScreenStream::copy(std::uint8_t* destination, int left, int top, int width, int height) const
{
    const Impl& s = *m_impl;
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.failure.empty())
        throw ScreenCastError(ScreenCastFailure::NoPicture, s.failure);
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > s.width || top + height > s.height)
        throw ScreenCastError(ScreenCastFailure::NoPicture, "the rectangle lies outside the screen cast's picture");
    for (int y = 0; y < height; ++y)
        std::memcpy(destination + std::size_t(y) * width * 4,
                    s.picture.data() + (std::size_t(top + y) * s.width + left) * 4, std::size_t(width) * 4);
}
