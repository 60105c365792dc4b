// The H.264 encoder over libx264: one x264 encoder per layer, a scaler for every layer whose
// size is not the input's, and one queue of coded NAL units for the whole handle.

#include "platform/codeckit/v4e.h"

#include <x264.h>
extern "C" {
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr size_t kMaxQueuedBytes = 64u << 20;
constexpr int32_t kMaxThreads = 128;

struct LayerConfig {
    int32_t width, height, kbps, maxKbps, speedI, speedP, profile, level;
};

struct NalEntry {
    int64_t time;
    size_t offset;
    int32_t size;
    int32_t endOfPicture;
    int32_t keyPicture;
    int32_t layer;
};

struct Layer {
    x264_t* encoder = nullptr;
    int width = 0;
    int height = 0;
    SwsContext* scaler = nullptr;          // null when the layer is coded at the input size
    std::vector<uint8_t> scaled;           // the layer's picture when it is scaled
};

bool validLevel(int32_t level)
{
    static constexpr int32_t kLevels[] = {9,  10, 11, 12, 13, 20, 21, 22, 30, 31,
                                          32, 40, 41, 42, 50, 51, 52, 60, 61, 62};
    if (level <= 0)
        return true;
    for (int32_t l : kLevels)
        if (l == level)
            return true;
    return false;
}

bool validSize(int32_t w, int32_t h) { return w >= 2 && h >= 2 && w <= 16384 && h <= 16384 && w % 2 == 0 && h % 2 == 0; }

int checkLayer(const LayerConfig& c, const v4e_settings_t& s)
{
    if (!validSize(c.width, c.height) || c.kbps <= 0 || c.maxKbps < 0 || c.speedI < 0 ||
        c.speedI > 9 || c.speedP < 0 || c.speedP > 9 || !validLevel(c.level))
        return V4E_ERR_PARAM;
    if (c.profile != 0 && c.profile != 66 && c.profile != 77 && c.profile != 100)
        return V4E_ERR_UNSUPPORTED;
    if (c.profile == 66 && s.gop.bframes > 0)
        return V4E_ERR_UNSUPPORTED;
    return V4E_OK;
}

int buildParam(const LayerConfig& c, const v4e_settings_t& s, x264_param_t* p)
{
    // speed 9 is the fastest preset, 0 the slowest
    if (x264_param_default_preset(p, x264_preset_names[9 - c.speedP], nullptr) < 0)
        return V4E_ERR_ENCODER;
    p->i_log_level = X264_LOG_NONE;
    p->i_csp = X264_CSP_I420;
    p->i_width = c.width;
    p->i_height = c.height;
    p->i_fps_num = static_cast<uint32_t>(s.gop.time_scale);
    p->i_fps_den = 2u * static_cast<uint32_t>(s.gop.num_units);
    p->b_vfr_input = 0;
    p->i_keyint_max = s.gop.keyframes;
    p->i_scenecut_threshold = 0; // key pictures only at the interval and where asked for
    p->i_bframe = s.gop.bframes;
    p->rc.i_rc_method = X264_RC_ABR;
    p->rc.i_bitrate = c.kbps;
    if (c.maxKbps > 0) {
        p->rc.i_vbv_max_bitrate = c.maxKbps;
        p->rc.i_vbv_buffer_size = c.maxKbps;
    }
    p->rc.i_qp_min = s.rc.qp_min;
    p->rc.i_qp_max = s.rc.qp_max;
    p->i_level_idc = c.level > 0 ? c.level : -1;
    p->i_threads = v4e_engine_threads(&s);
    p->b_annexb = 0;          // NAL units with a 4-byte length, which the queue strips
    p->b_repeat_headers = 1;  // SPS and PPS open every IDR picture
    if (c.speedI >= 8)
        p->analyse.intra &= ~X264_ANALYSE_I4x4;

    // The SPS names the configured profile: x264 writes the lowest profile its tools need, so
    // the tools that mark Main and High are switched on.
    switch (c.profile) {
    case 66:
        if (x264_param_apply_profile(p, "baseline") < 0)
            return V4E_ERR_UNSUPPORTED;
        break;
    case 77:
        if (x264_param_apply_profile(p, "main") < 0)
            return V4E_ERR_UNSUPPORTED;
        p->b_cabac = 1;
        break;
    case 100:
        if (x264_param_apply_profile(p, "high") < 0)
            return V4E_ERR_UNSUPPORTED;
        p->b_cabac = 1;
        p->analyse.b_transform_8x8 = 1;
        break;
    default:
        break;
    }
    return V4E_OK;
}

} // namespace

int v4e_engine_threads(const v4e_settings_t* s)
{
    if (!s || s->mt.num_threads < 0 || s->mt.num_threads > kMaxThreads)
        return V4E_ERR_PARAM;
    if (s->mt.disable || s->mt.num_threads == 1)
        return 1;
    if (s->mt.num_threads > 1)
        return s->mt.num_threads;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<int>(std::clamp(cores, 1L, static_cast<long>(kMaxThreads)));
}

struct v4e_encoder {
    int inputWidth = 0;
    int inputHeight = 0;
    int layerCount = 0;
    Layer layers[V4E_MAX_LAYERS];
    std::vector<uint8_t> bytes;  // capacity of the NAL store; bytesUsed of it hold data
    size_t bytesUsed = 0;
    std::vector<NalEntry> nals;
    size_t head = 0;             // first NAL not yet released
    bool ended = false;

    ~v4e_encoder()
    {
        for (Layer& l : layers) {
            if (l.encoder)
                x264_encoder_close(l.encoder);
            sws_freeContext(l.scaler);
        }
    }

    void compact()
    {
        if (head == 0)
            return;
        if (head >= nals.size()) {
            nals.clear();
            bytesUsed = 0;
        } else {
            const size_t base = nals[head].offset;
            std::memmove(bytes.data(), bytes.data() + base, bytesUsed - base);
            bytesUsed -= base;
            nals.erase(nals.begin(), nals.begin() + static_cast<long>(head));
            for (NalEntry& e : nals)
                e.offset -= base;
        }
        head = 0;
    }

    bool append(const x264_nal_t* list, int count, const x264_picture_t& out, int layer)
    {
        size_t need = 0;
        for (int i = 0; i < count; ++i)
            need += static_cast<size_t>(list[i].i_payload);
        if (bytesUsed + need > bytes.size())
            compact();
        if (bytesUsed + need > bytes.size())
            bytes.resize(std::max(bytes.size() * 2, bytesUsed + need));
        for (int i = 0; i < count; ++i) {
            const x264_nal_t& n = list[i];
            if (n.i_payload <= 4)
                continue;
            const int32_t size = n.i_payload - 4;
            std::memcpy(bytes.data() + bytesUsed, n.p_payload + 4, static_cast<size_t>(size));
            nals.push_back({out.i_pts, bytesUsed, size, i == count - 1 ? 1 : 0,
                            out.b_keyframe ? 1 : 0, layer});
            bytesUsed += static_cast<size_t>(size);
        }
        return true;
    }

    int encode(int layer, x264_picture_t* in)
    {
        x264_nal_t* list = nullptr;
        int count = 0;
        x264_picture_t out;
        x264_picture_init(&out);
        if (x264_encoder_encode(layers[layer].encoder, &list, &count, in, &out) < 0)
            return V4E_ERR_ENCODER;
        if (count > 0)
            append(list, count, out, layer);
        return V4E_OK;
    }
};

int v4e_open_ex(const v4e_settings_t* s, v4e_handle_t* handle)
{
    if (!handle)
        return V4E_ERR_PARAM;
    *handle = nullptr;
    if (!s)
        return V4E_ERR_PARAM;
    if (s->size != V4E_SETTINGS_SIZE)
        return V4E_ERR_VERSION;
    if (!validSize(s->input.width, s->input.height) || s->gop.num_units <= 0 ||
        s->gop.time_scale <= 0 || s->gop.keyframes < 1 || s->gop.bframes < 0 ||
        s->gop.bframes > 16 || s->rc.qp_min < 0 || s->rc.qp_max > 51 ||
        s->rc.qp_min > s->rc.qp_max || s->mt.num_threads < 0 || s->mt.num_threads > kMaxThreads)
        return V4E_ERR_PARAM;
    if (s->input.colorspace != 0 || s->gop.idr_period != 1)
        return V4E_ERR_UNSUPPORTED;

    int layerCount = 1;
    if (s->svc.multistream_mode == 1) {
        if (s->svc.num_layers < 0 || s->svc.num_layers > V4E_MAX_LAYERS - 1)
            return V4E_ERR_PARAM;
        layerCount = 1 + s->svc.num_layers;
    }
    LayerConfig configs[V4E_MAX_LAYERS];
    configs[0] = {s->frame_width > 0 ? s->frame_width : s->input.width,
                  s->frame_height > 0 ? s->frame_height : s->input.height,
                  s->rc.kbps, s->rc.max_kbps, s->speed.i, s->speed.p, s->profile_idc, s->level_idc};
    for (int i = 1; i < layerCount; ++i) {
        const v4e_layer_settings_t& l = s->svc.layer[i - 1];
        configs[i] = {l.frame_width > 0 ? l.frame_width : s->input.width,
                      l.frame_height > 0 ? l.frame_height : s->input.height,
                      l.kbps, l.max_kbps, l.speed.i, l.speed.p, l.profile_idc, l.level_idc};
    }
    for (int i = 0; i < layerCount; ++i)
        if (const int rc = checkLayer(configs[i], *s); rc != V4E_OK)
            return rc;

    auto* enc = new (std::nothrow) v4e_encoder;
    if (!enc)
        return V4E_ERR_MEMORY;
    enc->inputWidth = s->input.width;
    enc->inputHeight = s->input.height;
    enc->layerCount = layerCount;
    for (int i = 0; i < layerCount; ++i) {
        x264_param_t param;
        if (const int rc = buildParam(configs[i], *s, &param); rc != V4E_OK) {
            delete enc;
            return rc;
        }
        Layer& layer = enc->layers[i];
        layer.width = configs[i].width;
        layer.height = configs[i].height;
        layer.encoder = x264_encoder_open(&param);
        if (!layer.encoder) {
            delete enc;
            return V4E_ERR_ENCODER;
        }
        if (layer.width != enc->inputWidth || layer.height != enc->inputHeight) {
            layer.scaler = sws_getContext(enc->inputWidth, enc->inputHeight, AV_PIX_FMT_YUV420P,
                                          layer.width, layer.height, AV_PIX_FMT_YUV420P,
                                          SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!layer.scaler) {
                delete enc;
                return V4E_ERR_MEMORY;
            }
            layer.scaled.resize(static_cast<size_t>(layer.width) * layer.height * 3 / 2);
        }
    }
    enc->bytes.resize(1 << 20);
    enc->nals.reserve(256);
    *handle = enc;
    return V4E_OK;
}

int v4e_set_frame(v4e_handle_t h, int64_t time, const uint8_t* data, size_t dataSize,
                  int32_t pitch, uint32_t /*pictureNumber*/, const v4e_frame_control_t* control)
{
    if (!h || h->ended)
        return V4E_ERR_STATE;
    if (!data || pitch < h->inputWidth || pitch % 2 != 0)
        return V4E_ERR_PARAM;
    const size_t lumaSize = static_cast<size_t>(pitch) * h->inputHeight;
    const size_t chromaSize = static_cast<size_t>(pitch / 2) * (h->inputHeight / 2);
    if (dataSize < lumaSize + 2 * chromaSize)
        return V4E_ERR_PICTURE;
    if (h->bytesUsed - (h->head < h->nals.size() ? h->nals[h->head].offset : h->bytesUsed) >
        kMaxQueuedBytes)
        return V4E_ERR_QUEUE_FULL;

    const uint8_t* planes[3] = {data, data + lumaSize, data + lumaSize + chromaSize};
    const int strides[3] = {pitch, pitch / 2, pitch / 2};
    for (int i = 0; i < h->layerCount; ++i) {
        Layer& layer = h->layers[i];
        x264_picture_t pic;
        x264_picture_init(&pic);
        pic.img.i_csp = X264_CSP_I420;
        pic.img.i_plane = 3;
        if (layer.scaler) {
            uint8_t* dst[3] = {layer.scaled.data(),
                               layer.scaled.data() + static_cast<size_t>(layer.width) * layer.height,
                               layer.scaled.data() + static_cast<size_t>(layer.width) * layer.height * 5 / 4};
            const int dstStrides[3] = {layer.width, layer.width / 2, layer.width / 2};
            sws_scale(layer.scaler, planes, strides, 0, h->inputHeight, dst, dstStrides);
            for (int p = 0; p < 3; ++p) {
                pic.img.plane[p] = dst[p];
                pic.img.i_stride[p] = dstStrides[p];
            }
        } else {
            // x264 copies the picture into its own frames and never writes it
            for (int p = 0; p < 3; ++p) {
                pic.img.plane[p] = const_cast<uint8_t*>(planes[p]);
                pic.img.i_stride[p] = strides[p];
            }
        }
        pic.i_pts = time;
        pic.i_type = control && control->force_idr ? X264_TYPE_IDR : X264_TYPE_AUTO;
        if (const int rc = h->encode(i, &pic); rc != V4E_OK)
            return rc;
    }
    return V4E_OK;
}

int v4e_get_nal(v4e_handle_t h, v4e_nal_t* nal)
{
    if (!h || !nal)
        return V4E_ERR_PARAM;
    if (h->head >= h->nals.size())
        return V4E_NO_NAL;
    const NalEntry& e = h->nals[h->head];
    *nal = {e.time, h->bytes.data() + e.offset, e.size, e.endOfPicture, e.keyPicture, e.layer};
    return V4E_OK;
}

int v4e_release_nal(v4e_handle_t h, const v4e_nal_t* nal)
{
    if (!h || !nal || h->head >= h->nals.size() ||
        nal->data != h->bytes.data() + h->nals[h->head].offset)
        return V4E_ERR_PARAM;
    if (++h->head == h->nals.size()) {
        h->nals.clear();
        h->head = 0;
        h->bytesUsed = 0;
    }
    return V4E_OK;
}

int v4e_end_of_input(v4e_handle_t h)
{
    if (!h)
        return V4E_ERR_STATE;
    if (h->ended)
        return V4E_OK;
    h->ended = true;
    for (int i = 0; i < h->layerCount; ++i)
        while (x264_encoder_delayed_frames(h->layers[i].encoder) > 0)
            if (const int rc = h->encode(i, nullptr); rc != V4E_OK)
                return rc;
    return V4E_OK;
}

void v4e_close(v4e_handle_t h) { delete h; }
