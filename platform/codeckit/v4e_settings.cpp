// The encoder settings record: defaults, access by key, and the configuration-file reader.

#include "platform/codeckit/v4e.h"

#include <x264.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct KeyOffset {
    const char* key;
    size_t offset;
};

#define V4E_KEY(path) {#path, offsetof(v4e_settings_t, path)}
constexpr KeyOffset kTopKeys[] = {
    V4E_KEY(profile_idc),         V4E_KEY(level_idc),        V4E_KEY(frame_width),
    V4E_KEY(frame_height),        V4E_KEY(input.width),      V4E_KEY(input.height),
    V4E_KEY(input.colorspace),    V4E_KEY(rc.kbps),          V4E_KEY(rc.max_kbps),
    V4E_KEY(rc.qp_min),           V4E_KEY(rc.qp_max),        V4E_KEY(speed.i),
    V4E_KEY(speed.p),             V4E_KEY(gop.num_units),    V4E_KEY(gop.time_scale),
    V4E_KEY(gop.keyframes),       V4E_KEY(gop.idr_period),   V4E_KEY(gop.bframes),
    V4E_KEY(mt.disable),          V4E_KEY(mt.num_threads),   V4E_KEY(svc.multistream_mode),
    V4E_KEY(svc.num_layers),
};
#undef V4E_KEY

#define V4E_LAYER_KEY(path) {#path, offsetof(v4e_layer_settings_t, path)}
constexpr KeyOffset kLayerKeys[] = {
    V4E_LAYER_KEY(kbps),        V4E_LAYER_KEY(max_kbps),    V4E_LAYER_KEY(frame_width),
    V4E_LAYER_KEY(frame_height), V4E_LAYER_KEY(speed.i),    V4E_LAYER_KEY(speed.p),
    V4E_LAYER_KEY(profile_idc), V4E_LAYER_KEY(level_idc),
};
#undef V4E_LAYER_KEY

// Offset of the field a key names, or -1. Layer keys are "svc.layer[N].<field>", N 0..5.
long fieldOffset(std::string_view key)
{
    for (const KeyOffset& k : kTopKeys)
        if (key == k.key)
            return static_cast<long>(k.offset);
    constexpr std::string_view prefix = "svc.layer[";
    if (key.substr(0, prefix.size()) != prefix || key.size() < prefix.size() + 4)
        return -1;
    const char digit = key[prefix.size()];
    if (digit < '0' || digit >= '0' + (V4E_MAX_LAYERS - 1) || key.substr(prefix.size() + 1, 2) != "].")
        return -1;
    const std::string_view field = key.substr(prefix.size() + 3);
    for (const KeyOffset& k : kLayerKeys)
        if (field == k.key)
            return static_cast<long>(offsetof(v4e_settings_t, svc.layer) +
                                     (digit - '0') * sizeof(v4e_layer_settings_t) + k.offset);
    return -1;
}

bool validRecord(const v4e_settings_t* s) { return s && s->size == V4E_SETTINGS_SIZE; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool parseInt32(std::string_view text, int32_t* out)
{
    if (text.empty() || text.size() > 15)
        return false;
    char buf[16];
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(buf, &end, 10);
    if (errno != 0 || end != buf + text.size() || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

void noteBadLine(v4e_config_report_t* report, int lineNo, std::string_view line)
{
    if (!report)
        return;
    if (report->bad_lines++ == 0) {
        report->first_bad_line = lineNo;
        const size_t n = std::min(line.size(), sizeof(report->first_bad_text) - 1);
        std::memcpy(report->first_bad_text, line.data(), n);
        report->first_bad_text[n] = '\0';
    }
}

} // namespace

int v4e_default_settings(v4e_settings_t* s)
{
    if (!s)
        return V4E_ERR_PARAM;
    if (s->size != V4E_SETTINGS_SIZE)
        return V4E_ERR_VERSION;
    std::memset(s, 0, sizeof(*s));
    s->size = V4E_SETTINGS_SIZE;
    s->profile_idc = 100;
    s->level_idc = 0;
    s->rc.kbps = 500;
    s->rc.max_kbps = 650;
    s->rc.qp_min = 10;
    s->rc.qp_max = 51;
    s->speed.i = 7;
    s->speed.p = 7;
    s->gop.num_units = 150000; // 30 frames per second
    s->gop.time_scale = 9000000;
    s->gop.keyframes = 60;
    s->gop.idr_period = 1;
    s->gop.bframes = 0;
    for (v4e_layer_settings_t& layer : s->svc.layer) {
        layer.speed.i = layer.speed.p = 7;
        layer.profile_idc = 100;
    }
    return V4E_OK;
}

int v4e_get_setting(const v4e_settings_t* s, const char* key, int32_t* value)
{
    if (!validRecord(s) || !key || !value)
        return V4E_ERR_PARAM;
    const long off = fieldOffset(key);
    if (off < 0)
        return V4E_ERR_PARAM;
    std::memcpy(value, reinterpret_cast<const uint8_t*>(s) + off, sizeof(int32_t));
    return V4E_OK;
}

int v4e_set_setting(v4e_settings_t* s, const char* key, int32_t value)
{
    if (!validRecord(s) || !key)
        return V4E_ERR_PARAM;
    const long off = fieldOffset(key);
    if (off < 0)
        return V4E_ERR_PARAM;
    std::memcpy(reinterpret_cast<uint8_t*>(s) + off, &value, sizeof(int32_t));
    return V4E_OK;
}

int v4e_read_config_file(const char* path, v4e_settings_t* s, v4e_config_report_t* report)
{
    if (report)
        *report = v4e_config_report_t{};
    if (!validRecord(s) || !path)
        return V4E_ERR_PARAM;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return V4E_ERR_FILE;
    constexpr size_t kMaxSize = 1 << 20;
    std::string text;
    char chunk[4096];
    size_t n;
    bool tooLarge = false;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (text.size() + n > kMaxSize) {
            tooLarge = true;
            break;
        }
        text.append(chunk, n);
    }
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (tooLarge || readError)
        return V4E_ERR_FILE;

    // Apply to a copy so a record is changed by whole lines only.
    v4e_settings_t work = *s;
    std::string_view rest(text);
    int lineNo = 0;
    while (!rest.empty()) {
        const size_t eol = rest.find('\n');
        std::string_view raw = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        ++lineNo;
        std::string_view line = raw;
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = trim(line);
        if (line.empty())
            continue;
        const size_t eq = line.find('=');
        int32_t value = 0;
        if (eq == std::string_view::npos) {
            noteBadLine(report, lineNo, trim(raw));
            continue;
        }
        const std::string key(trim(line.substr(0, eq)));
        if (!parseInt32(trim(line.substr(eq + 1)), &value) ||
            v4e_set_setting(&work, key.c_str(), value) != V4E_OK) {
            noteBadLine(report, lineNo, trim(raw));
            continue;
        }
    }
    *s = work;
    return V4E_OK;
}

int v4e_build_number() { return X264_BUILD; }

const char* v4e_error_text(int code)
{
    switch (code) {
    case V4E_OK: return "no error";
    case V4E_NO_NAL: return "no coded NAL unit ready";
    case V4E_ERR_PARAM: return "invalid setting or argument";
    case V4E_ERR_MEMORY: return "out of memory";
    case V4E_ERR_VERSION: return "settings record of another version";
    case V4E_ERR_UNSUPPORTED: return "unsupported setting";
    case V4E_ERR_ENCODER: return "encoder engine failure";
    case V4E_ERR_STATE: return "encoder not open or input already ended";
    case V4E_ERR_FILE: return "configuration file cannot be read";
    case V4E_ERR_QUEUE_FULL: return "coded output not taken, picture refused";
    case V4E_ERR_PICTURE: return "picture buffer smaller than the configured picture";
    default: return "unknown error";
    }
}
