// A V4L2 camera in user space, preloaded into a test program: open, close, ioctl, mmap, munmap,
// poll, select and read (and libv4l2's v4l2_* calls, which reach the kernel without going
// through the C library) are answered here for the device nodes of the folder named by
// STREVIX_V4L2_DIR, and passed on for every other file.
//
// A node is a text file in that folder; its lines describe the camera:
//   card <name>                     the name VIDIOC_QUERYCAP gives
//   bus <bus info>
//   colour <rrggbb>                 the colour of every picture
//   format <YUYV|MJPG> <w>x<h>@<fps>[,<fps>...] ...      discrete sizes, each with its rates
//   stepwise <YUYV|MJPG> <w>x<h>-<w>x<h>/<dx>x<dy>@<fps>[,<fps>...]
//   damaged <sequence> ...          MJPEG frames cut off before their picture data
//   cut <sequence> ...              MJPEG frames cut off in the middle of their picture data
//   flagged <sequence> ...          frames the driver marks with V4L2_BUF_FLAG_ERROR
//   bytesused <sequence> <delta>    a frame whose byte count is the picture's plus delta (which
//                                   may pass the end of its buffer; the bytes stay the picture's)
//   marker                          a dark bar across the top of the picture that moves one eighth
//                                   of the width each frame, and one across the bottom that moves
//                                   an eighth every eight frames: each frame differs from the last,
//                                   and a picture tells its frame's number modulo 64
//   emulated <YUYV|MJPG> ...        a format as above that carries libv4l2's
//                                   V4L2_FMT_FLAG_EMULATED (converted from the camera's own)
//   format H264 <w>x<h>@<fps>       a format the program does not take (listed, never streamed)
// Every start of streaming is noted in the folder's ".streams" file.
// The format set last is kept for the next open, as a driver keeps it, until the camera is
// pulled out. Removing the file pulls the camera out: every later call on a descriptor opened before
// fails with ENODEV and poll reports POLLERR | POLLHUP. Writing the file again plugs it back
// in (a new open is needed, as with a real camera).
#include <linux/videodev2.h>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

struct SizeRates {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> fps; // fastest first
};

struct Stepwise {
    std::uint32_t minW = 0, minH = 0, maxW = 0, maxH = 0, stepW = 1, stepH = 1;
    std::vector<std::uint32_t> fps;
};

struct PixelFormat {
    std::uint32_t fourcc = 0;
    bool emulated = false;
    std::vector<SizeRates> sizes; // empty when the format is stepwise
    bool stepwise = false;
    Stepwise steps;
};

struct Control {
    std::uint32_t id;
    const char* name;
    std::int32_t min, max, step, def, value;
};

struct Device {
    std::string path;
    ino_t inode = 0;
    std::string card = "Simulated Camera", bus = "usb-sim";
    std::uint8_t rgb[3] = {0x80, 0x80, 0x80};
    std::vector<PixelFormat> formats;
    std::vector<std::uint32_t> damaged, cut, flagged;
    std::vector<std::pair<std::uint32_t, long>> bytesUsed; // sequence, delta
    bool marker = false;
    std::vector<Control> controls{{V4L2_CID_BRIGHTNESS, "Brightness", 0, 255, 1, 128, 128},
                                  {V4L2_CID_CONTRAST, "Contrast", 0, 100, 1, 50, 50},
                                  {V4L2_CID_SATURATION, "Saturation", 0, 100, 1, 60, 60}};
    // The format and rate set
    std::uint32_t fourcc = 0, width = 0, height = 0, fps = 0;
    // Streaming
    int memfd = -1;
    std::uint32_t bufferSize = 0;
    std::vector<bool> queued;
    std::vector<std::uint32_t> queueOrder;
    std::uint8_t* frames = nullptr; // our own mapping of the buffers
    bool streaming = false;
    std::uint32_t sequence = 0;
    long long startNs = 0; // when streaming started, monotonic clock
    std::vector<std::vector<std::uint8_t>> pictures; // one per marker place (one without a marker)
    // Per picture: where the bytes of its bottom part begin (at a row, or at a JPEG restart
    // marker, after which a picture's data does not depend on the rows above).
    std::vector<std::size_t> bottomAt;
    std::vector<std::uint8_t> damagedPicture, cutPicture;
    bool gone = false;
};

std::mutex g_mutex;
constexpr int kMaxFd = 65536;
Device* g_devices[kMaxFd] = {};

// What a driver keeps between opens while the camera stays plugged in: the format set last.
struct KeptFormat {
    std::string path;
    ino_t inode;
    std::uint32_t fourcc, width, height, fps;
};
std::vector<KeptFormat> g_kept;

void keepFormat(const Device& d)
{
    g_kept.erase(std::remove_if(g_kept.begin(), g_kept.end(), [&](const KeptFormat& k) { return k.path == d.path; }),
                 g_kept.end());
    g_kept.push_back({d.path, d.inode, d.fourcc, d.width, d.height, d.fps});
}

template <typename F> F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::uint32_t fourccOf(const std::string& s)
{
    if (s == "YUYV")
        return V4L2_PIX_FMT_YUYV;
    if (s == "MJPG")
        return V4L2_PIX_FMT_MJPEG;
    if (s == "H264")
        return V4L2_PIX_FMT_H264;
    return 0;
}

std::vector<std::uint32_t> ratesOf(const std::string& s)
{
    std::vector<std::uint32_t> out;
    std::stringstream in(s);
    std::string r;
    while (std::getline(in, r, ','))
        if (const unsigned long v = std::strtoul(r.c_str(), nullptr, 10); v > 0)
            out.push_back(std::uint32_t(v));
    std::sort(out.rbegin(), out.rend());
    return out;
}

const char* simFolder()
{
    const char* dir = std::getenv("STREVIX_V4L2_DIR");
    return dir && *dir ? dir : nullptr;
}

bool isSimNode(const char* path)
{
    const char* dir = simFolder();
    if (!dir || !path)
        return false;
    const std::size_t n = std::strlen(dir);
    return std::strncmp(path, dir, n) == 0 && path[n] == '/' && std::strncmp(path + n + 1, "video", 5) == 0;
}

// The node's text, read with the system's own calls (the stream library would come back here).
bool readNode(const char* path, std::string& text)
{
    const int fd = real<int (*)(const char*, int, ...)>("open")(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char chunk[4096];
    ssize_t n;
    while ((n = real<ssize_t (*)(int, void*, size_t)>("read")(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, std::size_t(n));
    real<int (*)(int)>("close")(fd);
    return n == 0;
}

// Reads a node's description; false when the node is not there.
bool load(Device& d, const char* path)
{
    std::string text;
    struct stat st {};
    if (::stat(path, &st) != 0 || !readNode(path, text))
        return false;
    std::istringstream in(text);
    d.path = path;
    d.inode = st.st_ino;
    std::string line;
    const auto sequences = [](std::istringstream& words, std::vector<std::uint32_t>& out) {
        std::uint32_t seq;
        while (words >> seq)
            out.push_back(seq);
    };
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "card" || key == "bus") {
            std::string rest;
            std::getline(words >> std::ws, rest);
            (key == "card" ? d.card : d.bus) = rest;
        } else if (key == "colour") {
            std::string hex;
            words >> hex;
            const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
            d.rgb[0] = std::uint8_t(v >> 16), d.rgb[1] = std::uint8_t(v >> 8), d.rgb[2] = std::uint8_t(v);
        } else if (key == "format" || key == "emulated") {
            std::string name, size;
            words >> name;
            PixelFormat f;
            f.fourcc = fourccOf(name);
            f.emulated = key == "emulated";
            while (words >> size) {
                SizeRates s;
                const std::size_t at = size.find('@');
                if (std::sscanf(size.c_str(), "%ux%u", &s.width, &s.height) != 2 || at == std::string::npos)
                    continue;
                s.fps = ratesOf(size.substr(at + 1));
                f.sizes.push_back(s);
            }
            d.formats.push_back(f);
        } else if (key == "stepwise") {
            std::string name, range;
            words >> name >> range;
            PixelFormat f;
            f.fourcc = fourccOf(name);
            f.stepwise = true;
            Stepwise& s = f.steps;
            const std::size_t at = range.find('@');
            if (std::sscanf(range.c_str(), "%ux%u-%ux%u/%ux%u", &s.minW, &s.minH, &s.maxW, &s.maxH, &s.stepW,
                            &s.stepH) == 6 &&
                at != std::string::npos) {
                s.fps = ratesOf(range.substr(at + 1));
                d.formats.push_back(f);
            }
        } else if (key == "damaged") {
            sequences(words, d.damaged);
        } else if (key == "cut") {
            sequences(words, d.cut);
        } else if (key == "flagged") {
            sequences(words, d.flagged);
        } else if (key == "bytesused") {
            std::uint32_t seq;
            long delta;
            if (words >> seq >> delta)
                d.bytesUsed.emplace_back(seq, delta);
        } else if (key == "marker") {
            d.marker = true;
        }
    }
    return !d.formats.empty();
}

// The node was removed or replaced since the descriptor was opened.
bool unplugged(Device& d)
{
    if (!d.gone) {
        struct stat st {};
        d.gone = ::stat(d.path.c_str(), &st) != 0 || st.st_ino != d.inode;
    }
    return d.gone;
}

const PixelFormat* formatOf(const Device& d, std::uint32_t fourcc)
{
    for (const auto& f : d.formats)
        if (f.fourcc == fourcc)
            return &f;
    return nullptr;
}

const std::vector<std::uint32_t>* ratesAt(const Device& d, std::uint32_t fourcc, std::uint32_t w, std::uint32_t h)
{
    const PixelFormat* f = formatOf(d, fourcc);
    if (!f)
        return nullptr;
    if (f->stepwise)
        return w >= f->steps.minW && w <= f->steps.maxW && h >= f->steps.minH && h <= f->steps.maxH ? &f->steps.fps
                                                                                                      : nullptr;
    for (const auto& s : f->sizes)
        if (s.width == w && s.height == h)
            return &s.fps;
    return nullptr;
}

// What the camera makes of an asked format: its nearest size, an unknown pixel format becoming
// its first one.
void adjust(const Device& d, v4l2_pix_format& pix)
{
    const PixelFormat* f = formatOf(d, pix.pixelformat);
    if (!f)
        f = &d.formats.front();
    pix.pixelformat = f->fourcc;
    if (f->stepwise) {
        const Stepwise& s = f->steps;
        auto snap = [](std::uint32_t v, std::uint32_t lo, std::uint32_t hi, std::uint32_t step) {
            v = std::clamp(v, lo, hi);
            return lo + (v - lo) / step * step;
        };
        pix.width = snap(pix.width, s.minW, s.maxW, s.stepW);
        pix.height = snap(pix.height, s.minH, s.maxH, s.stepH);
    } else {
        const SizeRates* best = &f->sizes.front();
        long bestD = -1;
        for (const auto& s : f->sizes) {
            const long dd = std::labs(long(s.width) - long(pix.width)) + std::labs(long(s.height) - long(pix.height));
            if (bestD < 0 || dd < bestD)
                best = &s, bestD = dd;
        }
        pix.width = best->width;
        pix.height = best->height;
    }
    pix.field = V4L2_FIELD_NONE;
    pix.colorspace = f->fourcc == V4L2_PIX_FMT_MJPEG ? V4L2_COLORSPACE_JPEG : V4L2_COLORSPACE_SRGB;
    pix.bytesperline = f->fourcc == V4L2_PIX_FMT_YUYV ? pix.width * 2 : 0;
    pix.sizeimage = pix.width * pix.height * 2;
}

void currentFormat(const Device& d, v4l2_pix_format& pix)
{
    pix = {};
    pix.pixelformat = d.fourcc;
    pix.width = d.width;
    pix.height = d.height;
    adjust(d, pix);
}

// The pictures the camera sends: its colour as YUYV or as JPEG, with the marker bar at each of
// its places when it has one; and the first JPEG cut off before its picture data (damaged) and
// in the middle of it (cut). A frame with a marker is the top part of the picture of its place
// and the bottom part of the picture of its eight-frame group's place: JPEG pictures with a
// marker restart their coding on every row of blocks, so the two parts join at such a restart.
constexpr int kMarkerPlaces = 8;

bool inMarker(std::uint32_t x, std::uint32_t width, int place)
{
    const std::uint32_t from = width * std::uint32_t(place) / kMarkerPlaces;
    return x >= from && x < from + width / (2 * kMarkerPlaces);
}

std::vector<std::uint8_t> encodeJpeg(std::uint32_t w, std::uint32_t h, const std::uint8_t rgb[3], int place,
                                     bool restartEveryRow)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    if (restartEveryRow)
        c.restart_in_rows = 1;
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(std::size_t(w) * 3);
    for (std::uint32_t x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k)
            row[x * 3 + k] = place >= 0 && inMarker(x, w, place) ? 0 : rgb[k];
    while (c.next_scanline < h) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<std::uint8_t> jpeg(out, out + outSize);
    jpeg_destroy_compress(&c);
    std::free(out);
    return jpeg;
}

// Where the data after the middle restart marker of a JPEG picture begins; the picture's size
// when it has none.
std::size_t jpegMiddleRestart(const std::vector<std::uint8_t>& jpeg)
{
    std::vector<std::size_t> restarts;
    bool inScan = false;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] != 0xFF)
            continue;
        const std::uint8_t m = jpeg[i + 1];
        if (m == 0xDA)
            inScan = true;
        else if (inScan && m >= 0xD0 && m <= 0xD7)
            restarts.push_back(i + 2);
    }
    return restarts.empty() ? jpeg.size() : restarts[restarts.size() / 2];
}

void makePictures(Device& d)
{
    const std::uint32_t w = d.width, h = d.height;
    const double r = d.rgb[0], g = d.rgb[1], b = d.rgb[2];
    const auto clip = [](double v) { return std::uint8_t(std::clamp(v, 0.0, 255.0)); };
    const std::uint8_t y = clip(16 + 0.257 * r + 0.504 * g + 0.098 * b);
    const std::uint8_t u = clip(128 - 0.148 * r - 0.291 * g + 0.439 * b);
    const std::uint8_t v = clip(128 + 0.439 * r - 0.368 * g - 0.071 * b);
    d.pictures.clear();
    d.bottomAt.clear();
    d.damagedPicture.clear();
    d.cutPicture.clear();
    const int places = d.marker ? kMarkerPlaces : 1;
    for (int place = 0; place < places; ++place) {
        const int at = d.marker ? place : -1;
        if (d.fourcc != V4L2_PIX_FMT_YUYV) {
            d.pictures.push_back(encodeJpeg(w, h, d.rgb, at, d.marker));
            d.bottomAt.push_back(jpegMiddleRestart(d.pictures.back()));
            continue;
        }
        std::vector<std::uint8_t> row(std::size_t(w) * 2);
        for (std::uint32_t x = 0; x + 1 < w; x += 2) {
            const bool dark = at >= 0 && inMarker(x, w, at);
            row[x * 2] = row[x * 2 + 2] = dark ? 16 : y;
            row[x * 2 + 1] = dark ? 128 : u;
            row[x * 2 + 3] = dark ? 128 : v;
        }
        std::vector<std::uint8_t> picture(row.size() * h);
        for (std::uint32_t line = 0; line < h; ++line)
            std::memcpy(picture.data() + row.size() * line, row.data(), row.size());
        d.pictures.push_back(std::move(picture));
        d.bottomAt.push_back(row.size() * (h / 2));
    }
    if (d.fourcc != V4L2_PIX_FMT_MJPEG)
        return;
    const std::vector<std::uint8_t>& whole = d.pictures.front();
    for (std::size_t i = 0; i + 1 < whole.size(); ++i)
        if (whole[i] == 0xFF && whole[i + 1] == 0xDA) {
            // Cut at the start-of-scan marker: the headers arrive, the picture never does.
            d.damagedPicture.assign(whole.begin(), whole.begin() + long(i));
            // Cut half way through the picture data: a picture decoders still make something of.
            d.cutPicture.assign(whole.begin(), whole.begin() + long(i + (whole.size() - i) / 2));
            break;
        }
}

void freeBuffers(Device& d)
{
    if (d.frames)
        real<int (*)(void*, size_t)>("munmap")(d.frames, std::size_t(d.bufferSize) * d.queued.size());
    d.frames = nullptr;
    if (d.memfd >= 0)
        real<int (*)(int)>("close")(d.memfd);
    d.memfd = -1;
    d.queued.clear();
    d.queueOrder.clear();
}

// Appends a line to the file `file` of the camera folder.
void appendToFolder(const char* file, const char* line, int n)
{
    const char* dir = simFolder();
    if (!dir || n <= 0)
        return;
    const int fd = real<int (*)(const char*, int, ...)>("open")((std::string(dir) + "/" + file).c_str(),
                                                               O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (real<ssize_t (*)(int, const void*, size_t)>("write")(fd, line, std::size_t(n)) != n)
        std::fprintf(stderr, "sim-v4l2: %s: %s\n", file, std::strerror(errno));
    real<int (*)(int)>("close")(fd);
}

// Each start of streaming is told in the folder's ".streams" file, "video0 YUYV 1280x720@30",
// so a test sees what the program asked of which camera.
void noteStream(const Device& d)
{
    const std::string name = d.path.substr(d.path.rfind('/') + 1);
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%s %s %ux%u@%u\n", name.c_str(),
                                d.fourcc == V4L2_PIX_FMT_MJPEG ? "MJPG" : "YUYV", d.width, d.height, d.fps);
    appendToFolder(".streams", line, n);
}

// Pictures whose time came while the reader had no buffer queued (a reader held up on a loaded
// machine) are told in the folder's ".lost" file, a line "video0 <count>" each time.
void noteLost(const Device& d, std::uint64_t count)
{
    if (count == 0)
        return;
    const std::string name = d.path.substr(d.path.rfind('/') + 1);
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%s %llu\n", name.c_str(), static_cast<unsigned long long>(count));
    appendToFolder(".lost", line, n);
}

int fail(int e)
{
    errno = e;
    return -1;
}

int simIoctl(int fd, Device& d, unsigned long request, void* arg)
{
    if (unplugged(d))
        return fail(ENODEV);
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        *cap = {};
        std::snprintf(reinterpret_cast<char*>(cap->driver), sizeof cap->driver, "uvcvideo");
        std::snprintf(reinterpret_cast<char*>(cap->card), sizeof cap->card, "%s", d.card.c_str());
        std::snprintf(reinterpret_cast<char*>(cap->bus_info), sizeof cap->bus_info, "%s", d.bus.c_str());
        cap->version = 0x060100;
        cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* desc = static_cast<v4l2_fmtdesc*>(arg);
        if (desc->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc->index >= d.formats.size())
            return fail(EINVAL);
        const PixelFormat& f = d.formats[desc->index];
        desc->pixelformat = f.fourcc;
        desc->flags = (f.fourcc == V4L2_PIX_FMT_YUYV ? 0 : V4L2_FMT_FLAG_COMPRESSED) |
                      (f.emulated ? V4L2_FMT_FLAG_EMULATED : 0);
        std::snprintf(reinterpret_cast<char*>(desc->description), sizeof desc->description, "%s",
                      f.fourcc == V4L2_PIX_FMT_MJPEG  ? "Motion-JPEG"
                      : f.fourcc == V4L2_PIX_FMT_H264 ? "H.264"
                                                      : "YUYV 4:2:2");
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(arg);
        const PixelFormat* f = formatOf(d, size->pixel_format);
        if (!f)
            return fail(EINVAL);
        if (f->stepwise) {
            if (size->index != 0)
                return fail(EINVAL);
            size->type = V4L2_FRMSIZE_TYPE_STEPWISE;
            size->stepwise = {f->steps.minW, f->steps.maxW, f->steps.stepW, f->steps.minH, f->steps.maxH, f->steps.stepH};
            return 0;
        }
        if (size->index >= f->sizes.size())
            return fail(EINVAL);
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size->discrete = {f->sizes[size->index].width, f->sizes[size->index].height};
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* iv = static_cast<v4l2_frmivalenum*>(arg);
        const auto* rates = ratesAt(d, iv->pixel_format, iv->width, iv->height);
        if (!rates || iv->index >= rates->size())
            return fail(EINVAL);
        iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        iv->discrete = {1, (*rates)[iv->index]};
        return 0;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT: {
        auto* fmt = static_cast<v4l2_format*>(arg);
        if (fmt->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return fail(EINVAL);
        if (request == VIDIOC_G_FMT) {
            currentFormat(d, fmt->fmt.pix);
            return 0;
        }
        if (d.streaming || !d.queued.empty())
            return request == VIDIOC_S_FMT ? fail(EBUSY) : (adjust(d, fmt->fmt.pix), 0);
        adjust(d, fmt->fmt.pix);
        if (request == VIDIOC_S_FMT) {
            d.fourcc = fmt->fmt.pix.pixelformat;
            d.width = fmt->fmt.pix.width;
            d.height = fmt->fmt.pix.height;
            d.fps = ratesAt(d, d.fourcc, d.width, d.height)->front();
            keepFormat(d);
        }
        return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        auto* parm = static_cast<v4l2_streamparm*>(arg);
        if (parm->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return fail(EINVAL);
        const auto* rates = ratesAt(d, d.fourcc, d.width, d.height);
        if (request == VIDIOC_S_PARM && !d.streaming) {
            const v4l2_fract want = parm->parm.capture.timeperframe;
            if (want.numerator && want.denominator) {
                // The nearest rate the size has.
                const double fps = double(want.denominator) / want.numerator;
                std::uint32_t best = rates->front();
                for (const std::uint32_t r : *rates)
                    if (std::abs(r - fps) < std::abs(best - fps))
                        best = r;
                d.fps = best;
                keepFormat(d);
            }
        }
        parm->parm.capture = {};
        parm->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        parm->parm.capture.timeperframe = {1, d.fps};
        parm->parm.capture.readbuffers = 0;
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* req = static_cast<v4l2_requestbuffers*>(arg);
        if (req->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || req->memory != V4L2_MEMORY_MMAP)
            return fail(EINVAL);
        if (d.streaming)
            return fail(EBUSY);
        freeBuffers(d);
        if (req->count == 0)
            return 0;
        req->count = std::clamp<std::uint32_t>(req->count, 2, 8);
        v4l2_pix_format pix{};
        currentFormat(d, pix);
        d.bufferSize = (pix.sizeimage + 4095) / 4096 * 4096;
        d.memfd = memfd_create("sim-v4l2", MFD_CLOEXEC);
        if (d.memfd < 0 || ftruncate(d.memfd, off_t(d.bufferSize) * req->count) != 0)
            return freeBuffers(d), fail(ENOMEM);
        d.queued.assign(req->count, false);
        void* p = real<void* (*)(void*, size_t, int, int, int, off_t)>("mmap")(
            nullptr, std::size_t(d.bufferSize) * req->count, PROT_READ | PROT_WRITE, MAP_SHARED, d.memfd, 0);
        if (p == MAP_FAILED)
            return freeBuffers(d), fail(ENOMEM);
        d.frames = static_cast<std::uint8_t*>(p);
        req->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
        auto* buf = static_cast<v4l2_buffer*>(arg);
        if (buf->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buf->index >= d.queued.size())
            return fail(EINVAL);
        if (request == VIDIOC_QBUF) {
            if (d.queued[buf->index])
                return fail(EINVAL);
            d.queued[buf->index] = true;
            d.queueOrder.push_back(buf->index);
        }
        buf->memory = V4L2_MEMORY_MMAP;
        buf->length = d.bufferSize;
        buf->m.offset = buf->index * d.bufferSize;
        buf->flags = d.queued[buf->index] ? V4L2_BUF_FLAG_QUEUED : 0;
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* buf = static_cast<v4l2_buffer*>(arg);
        if (buf->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || !d.streaming)
            return fail(EINVAL);
        std::uint64_t expired = 0;
        if (real<ssize_t (*)(int, void*, size_t)>("read")(fd, &expired, sizeof expired) != sizeof expired ||
            expired == 0)
            return fail(EAGAIN);
        // Frames whose time came while no buffer was queued are lost, as a camera loses them;
        // of those whose time came together, one that the camera's file names (damaged, cut,
        // flagged, with an odd byte count) is the one sent, so a held-up reader still meets it.
        const std::uint32_t first = d.sequence;
        d.sequence += std::uint32_t(expired);
        std::uint32_t seq = d.sequence - 1;
        for (const std::vector<std::uint32_t>* named : {&d.damaged, &d.cut, &d.flagged})
            for (const std::uint32_t s : *named)
                if (s >= first && s < seq)
                    seq = s;
        for (const auto& [at, delta] : d.bytesUsed)
            if (at >= first && at < seq)
                seq = at;
        noteLost(d, expired - 1 + (d.queueOrder.empty() ? 1 : 0));
        if (d.queueOrder.empty())
            return fail(EAGAIN);
        const std::uint32_t index = d.queueOrder.front();
        d.queueOrder.erase(d.queueOrder.begin());
        d.queued[index] = false;
        const auto listed = [seq](const std::vector<std::uint32_t>& in) {
            return std::find(in.begin(), in.end(), seq) != in.end();
        };
        const bool jpeg = d.fourcc == V4L2_PIX_FMT_MJPEG;
        const std::size_t place = seq % d.pictures.size(), group = seq / d.pictures.size() % d.pictures.size();
        const std::vector<std::uint8_t>& top = jpeg && listed(d.damaged) ? d.damagedPicture
                                               : jpeg && listed(d.cut)    ? d.cutPicture
                                                                          : d.pictures[place];
        // The bottom part from the group's picture, for the frames of a camera with a marker.
        const bool joined = &top == &d.pictures[place] && d.marker;
        const std::size_t topBytes = joined ? d.bottomAt[place] : top.size();
        const std::vector<std::uint8_t>& bottom = d.pictures[group];
        const std::size_t bottomFrom = joined ? d.bottomAt[group] : bottom.size();
        const std::size_t whole = topBytes + (bottom.size() - bottomFrom);
        std::uint8_t* into = d.frames + std::size_t(index) * d.bufferSize;
        const std::size_t n = std::min<std::size_t>(whole, d.bufferSize);
        std::memcpy(into, top.data(), std::min(topBytes, n));
        if (n > topBytes)
            std::memcpy(into + topBytes, bottom.data() + bottomFrom, n - topBytes);
        long used = long(n);
        for (const auto& [at, delta] : d.bytesUsed)
            if (at == seq)
                used = std::max(0L, long(whole) + delta);
        // Stamped with the moment the camera took the picture.
        const long long at = d.startNs + (long long)(seq + 1) * (1000000000LL / d.fps);
        buf->index = index;
        buf->memory = V4L2_MEMORY_MMAP;
        buf->bytesused = std::uint32_t(used);
        buf->length = d.bufferSize;
        buf->m.offset = index * d.bufferSize;
        buf->sequence = seq;
        buf->field = V4L2_FIELD_NONE;
        buf->flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_DONE | (listed(d.flagged) ? V4L2_BUF_FLAG_ERROR : 0);
        buf->timestamp.tv_sec = time_t(at / 1000000000LL);
        buf->timestamp.tv_usec = suseconds_t(at % 1000000000LL / 1000);
        return 0;
    }
    case VIDIOC_STREAMON: {
        if (d.queued.empty())
            return fail(EINVAL);
        if (d.streaming)
            return 0;
        makePictures(d);
        noteStream(d);
        d.streaming = true;
        d.sequence = 0;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        d.startNs = (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
        const long ns = 1000000000L / long(d.fps);
        itimerspec every{{ns / 1000000000L, ns % 1000000000L}, {ns / 1000000000L, ns % 1000000000L}};
        timerfd_settime(fd, 0, &every, nullptr);
        return 0;
    }
    case VIDIOC_STREAMOFF: {
        d.streaming = false;
        itimerspec off{};
        timerfd_settime(fd, 0, &off, nullptr);
        std::uint64_t drain;
        real<ssize_t (*)(int, void*, size_t)>("read")(fd, &drain, sizeof drain);
        std::fill(d.queued.begin(), d.queued.end(), false);
        d.queueOrder.clear();
        return 0;
    }
    case VIDIOC_QUERYCTRL: {
        auto* q = static_cast<v4l2_queryctrl*>(arg);
        const bool next = q->id & V4L2_CTRL_FLAG_NEXT_CTRL;
        const std::uint32_t id = q->id & ~std::uint32_t(V4L2_CTRL_FLAG_NEXT_CTRL);
        for (const Control& c : d.controls)
            if (next ? c.id > id : c.id == id) {
                *q = {};
                q->id = c.id;
                q->type = V4L2_CTRL_TYPE_INTEGER;
                std::snprintf(reinterpret_cast<char*>(q->name), sizeof q->name, "%s", c.name);
                q->minimum = c.min, q->maximum = c.max, q->step = c.step, q->default_value = c.def;
                return 0;
            }
        return fail(EINVAL);
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        for (Control& k : d.controls)
            if (k.id == c->id) {
                if (request == VIDIOC_S_CTRL) {
                    if (c->value < k.min || c->value > k.max)
                        return fail(ERANGE);
                    k.value = c->value;
                }
                c->value = k.value;
                return 0;
            }
        return fail(EINVAL);
    }
    default:
        return fail(ENOTTY);
    }
}

Device* deviceOf(int fd)
{
    return fd >= 0 && fd < kMaxFd ? g_devices[fd] : nullptr;
}

int simOpen(const char* path)
{
    auto* d = new Device;
    if (!load(*d, path)) {
        delete d;
        return fail(ENOENT);
    }
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0 || fd >= kMaxFd) {
        delete d;
        return fail(EMFILE);
    }
    const PixelFormat& f = d->formats.front();
    d->fourcc = f.fourcc;
    d->width = f.stepwise ? f.steps.maxW : f.sizes.front().width;
    d->height = f.stepwise ? f.steps.maxH : f.sizes.front().height;
    d->fps = ratesAt(*d, d->fourcc, d->width, d->height)->front();
    for (const KeptFormat& k : g_kept)
        if (k.path == d->path && k.inode == d->inode)
            d->fourcc = k.fourcc, d->width = k.width, d->height = k.height, d->fps = k.fps;
    g_devices[fd] = d;
    return fd;
}

int simClose(int fd)
{
    Device* d = deviceOf(fd);
    if (!d)
        return real<int (*)(int)>("close")(fd);
    g_devices[fd] = nullptr;
    freeBuffers(*d);
    delete d;
    return real<int (*)(int)>("close")(fd);
}

void* simMmap(Device& d, size_t length, int prot, int flags, off_t offset)
{
    if (unplugged(d)) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    if (d.memfd < 0 || offset < 0 || std::size_t(offset) + length > std::size_t(d.bufferSize) * d.queued.size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    return real<void* (*)(void*, size_t, int, int, int, off_t)>("mmap")(nullptr, length, prot, flags, d.memfd, offset);
}

int openWith(const char* name, const char* path, int flags, mode_t mode)
{
    if (isSimNode(path)) {
        std::lock_guard<std::mutex> lock(g_mutex);
        return simOpen(path);
    }
    return real<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

} // namespace

extern "C" {

#define SIM_OPEN(name)                                                                                                 \
    __attribute__((visibility("default"))) int name(const char* path, int flags, ...)                                \
    {                                                                                                                  \
        mode_t mode = 0;                                                                                               \
        if (flags & (O_CREAT | O_TMPFILE)) {                                                                           \
            va_list ap;                                                                                                \
            va_start(ap, flags);                                                                                       \
            mode = mode_t(va_arg(ap, int));                                                                            \
            va_end(ap);                                                                                                \
        }                                                                                                              \
        return openWith(#name, path, flags, mode);                                                                     \
    }
SIM_OPEN(open)
SIM_OPEN(open64)
SIM_OPEN(v4l2_open)

#define SIM_CLOSE(name)                                                                                                \
    __attribute__((visibility("default"))) int name(int fd)                                                           \
    {                                                                                                                  \
        {                                                                                                              \
            std::lock_guard<std::mutex> lock(g_mutex);                                                                 \
            if (deviceOf(fd))                                                                                          \
                return simClose(fd);                                                                                   \
        }                                                                                                              \
        return real<int (*)(int)>(#name)(fd);                                                                          \
    }
SIM_CLOSE(close)
SIM_CLOSE(v4l2_close)

#define SIM_IOCTL(name)                                                                                                \
    __attribute__((visibility("default"))) int name(int fd, unsigned long request, ...)                              \
    {                                                                                                                  \
        va_list ap;                                                                                                    \
        va_start(ap, request);                                                                                         \
        void* arg = va_arg(ap, void*);                                                                                 \
        va_end(ap);                                                                                                    \
        {                                                                                                              \
            std::lock_guard<std::mutex> lock(g_mutex);                                                                 \
            if (Device* d = deviceOf(fd))                                                                              \
                return simIoctl(fd, *d, request, arg);                                                                 \
        }                                                                                                              \
        return real<int (*)(int, unsigned long, void*)>(#name)(fd, request, arg);                                     \
    }
SIM_IOCTL(ioctl)
SIM_IOCTL(v4l2_ioctl)

#define SIM_MMAP(name)                                                                                                 \
    __attribute__((visibility("default"))) void* name(void* start, size_t length, int prot, int flags, int fd,        \
                                                      off_t offset)                                                   \
    {                                                                                                                  \
        {                                                                                                              \
            std::lock_guard<std::mutex> lock(g_mutex);                                                                 \
            if (Device* d = deviceOf(fd))                                                                              \
                return simMmap(*d, length, prot, flags, offset);                                                       \
        }                                                                                                              \
        return real<void* (*)(void*, size_t, int, int, int, off_t)>(#name)(start, length, prot, flags, fd, offset);  \
    }
SIM_MMAP(mmap)
SIM_MMAP(mmap64)
SIM_MMAP(v4l2_mmap)

// The buffers are mappings of a memory file: unmapping one is the system's ordinary call.
__attribute__((visibility("default"))) int v4l2_munmap(void* start, size_t length)
{
    return real<int (*)(void*, size_t)>("munmap")(start, length);
}

#define SIM_READ(name)                                                                                                 \
    __attribute__((visibility("default"))) ssize_t name(int fd, void* buffer, size_t n)                              \
    {                                                                                                                  \
        {                                                                                                              \
            std::lock_guard<std::mutex> lock(g_mutex);                                                                 \
            if (Device* d = deviceOf(fd))                                                                              \
                return fail(unplugged(*d) ? ENODEV : EINVAL); /* streaming only, no read() I/O */                      \
        }                                                                                                              \
        return real<ssize_t (*)(int, void*, size_t)>(#name)(fd, buffer, n);                                           \
    }
SIM_READ(read)
SIM_READ(v4l2_read)

__attribute__((visibility("default"))) int poll(pollfd* fds, nfds_t n, int timeout)
{
    int gone = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (nfds_t i = 0; i < n; ++i) {
            fds[i].revents = 0;
            // A camera pulled out, or not streaming, reports an error at once.
            if (Device* d = deviceOf(fds[i].fd); d && (unplugged(*d) || !d->streaming)) {
                fds[i].revents = short(POLLERR | (d->gone ? POLLHUP : 0));
                ++gone;
            }
        }
    }
    if (gone)
        return gone;
    return real<int (*)(pollfd*, nfds_t, int)>("poll")(fds, n, timeout);
}

__attribute__((visibility("default"))) int select(int n, fd_set* readable, fd_set* writable, fd_set* errors,
                                                  timeval* timeout)
{
    int gone = 0;
    fd_set lost;
    FD_ZERO(&lost);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (int fd = 0; fd < n && fd < FD_SETSIZE; ++fd)
            if (Device* d = deviceOf(fd); d && readable && FD_ISSET(fd, readable) && unplugged(*d)) {
                FD_SET(fd, &lost);
                ++gone;
            }
    }
    if (gone) {
        // The lost camera is readable (the read then fails with ENODEV) and nothing else is.
        if (readable)
            *readable = lost;
        if (writable)
            FD_ZERO(writable);
        if (errors)
            FD_ZERO(errors);
        return gone;
    }
    return real<int (*)(int, fd_set*, fd_set*, fd_set*, timeval*)>("select")(n, readable, writable, errors, timeout);
}

} // extern "C"
