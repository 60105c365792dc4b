#include "platform/h264pro/BoxEncoder.h"

#include "platform/codeckit/vssaac.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <x264.h>
}

namespace h264pro {

struct BoxEncoder::Codecs {
    x264_t* video = nullptr;
    vssaac_encoder* audio = nullptr;
    int audioOutBytes = 0;
    std::vector<std::int16_t> pcm;
    std::vector<std::uint8_t> unit;
    ~Codecs()
    {
        if (video)
            x264_encoder_close(video);
        vssaac_delete_encoder(audio);
    }
};

BoxEncoder::BoxEncoder() = default;
BoxEncoder::~BoxEncoder() = default;

bool BoxEncoder::isOpen() const { return m_codecs != nullptr; }

void BoxEncoder::close() { m_codecs.reset(); }

namespace {
bool fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}
} // namespace

bool BoxEncoder::open(const EncodingSettings& s, std::string* error)
{
    close();
    if (s.width < 16 || s.height < 16 || (s.width & 1) || (s.height & 1) || s.ticksPerFrame <= 0 ||
        s.ticksPerSecond <= 0)
        return fail(error, "bad picture size or frame rate");
    auto codecs = std::make_unique<Codecs>();
    x264_param_t p;
    if (x264_param_default_preset(&p, "ultrafast", "zerolatency") < 0)
        return fail(error, "x264 preset");
    p.i_width = int(s.width);
    p.i_height = int(s.height);
    p.i_csp = X264_CSP_I420;
    p.i_fps_num = std::uint32_t(s.ticksPerSecond);
    p.i_fps_den = std::uint32_t(s.ticksPerFrame);
    p.i_timebase_num = p.i_fps_den;
    p.i_timebase_den = p.i_fps_num;
    p.i_threads = 1;
    p.i_log_level = X264_LOG_NONE;
    p.b_annexb = 1;
    p.b_repeat_headers = 1;
    p.i_keyint_max = std::max(1, s.ticksPerSecond / s.ticksPerFrame);
    p.i_bframe = s.bFrames ? 2 : 0;
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = std::max(100, s.videoKbps);
    if (x264_param_apply_profile(&p, s.profile.c_str()) < 0)
        return fail(error, "x264 profile " + s.profile);
    codecs->video = x264_encoder_open(&p);
    if (!codecs->video)
        return fail(error, "x264_encoder_open");

    codecs->audio = vssaac_new_encoder(s.audioChannels, s.audioSampleRate);
    if (!codecs->audio)
        return fail(error, "AAC encoder for this channel count and rate");
    vssaac_config_t c{};
    vssaac_get_config(codecs->audio, &c);
    c.input_format = 0;
    c.sample_rate = s.audioSampleRate;
    c.channels = s.audioChannels;
    c.bitrate = std::max(8, s.audioKbps) * 1000;
    c.output_format = 0; // ADTS
    c.bandwidth = 0;
    c.profile = 2;
    c.rate_control = 0;
    std::int32_t outBytes = 0;
    if (vssaac_set_config(codecs->audio, &c, &outBytes) != VSSAAC_OK)
        return fail(error, "AAC configuration");
    codecs->audioOutBytes = outBytes;
    codecs->unit.resize(std::size_t(outBytes));
    codecs->pcm.resize(std::size_t(kAudioFrameSamples) * std::size_t(s.audioChannels));
    m_settings = s;
    m_framesIn = m_samplesIn = m_audioOut = 0;
    m_codecs = std::move(codecs);
    return true;
}

void BoxEncoder::drawPicture(std::int64_t index, int width, int height, std::vector<std::uint8_t>& out)
{
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    const std::size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    out.resize(w * h + 2 * cw * ch);
    std::uint8_t* y = out.data();
    // Diagonal ramp scrolling one pixel per frame, with a bright bar sweeping across.
    const std::size_t bar = std::size_t(index * 8) % std::max<std::size_t>(w, 1);
    const std::size_t barWidth = std::max<std::size_t>(w / 16, 2);
    for (std::size_t r = 0; r < h; ++r)
        for (std::size_t c = 0; c < w; ++c) {
            const bool inBar = c >= bar && c < bar + barWidth;
            y[r * w + c] = inBar ? 235 : std::uint8_t(16 + (r + c + std::size_t(index)) % 200);
        }
    std::uint8_t* u = y + w * h;
    std::uint8_t* v = u + cw * ch;
    for (std::size_t r = 0; r < ch; ++r)
        for (std::size_t c = 0; c < cw; ++c) {
            u[r * cw + c] = std::uint8_t(64 + (c * 128) / std::max<std::size_t>(cw, 1));
            v[r * cw + c] = std::uint8_t(64 + (r * 128) / std::max<std::size_t>(ch, 1));
        }
}

bool BoxEncoder::encodeVideo(std::vector<EncodedUnit>& out)
{
    if (!m_codecs)
        return false;
    const int w = int(m_settings.width), h = int(m_settings.height);
    drawPicture(m_framesIn, w, h, m_picture);
    x264_picture_t in, pic;
    x264_picture_init(&in);
    x264_picture_init(&pic);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    in.img.plane[0] = m_picture.data();
    in.img.plane[1] = in.img.plane[0] + std::size_t(w) * std::size_t(h);
    in.img.plane[2] = in.img.plane[1] + std::size_t((w + 1) / 2) * std::size_t((h + 1) / 2);
    in.img.i_stride[0] = w;
    in.img.i_stride[1] = in.img.i_stride[2] = (w + 1) / 2;
    in.i_pts = m_framesIn++;
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_encode(m_codecs->video, &nals, &count, &in, &pic) < 0)
        return false;
    for (int i = 0; i < count; ++i)
        out.push_back({std::vector<std::uint8_t>(nals[i].p_payload, nals[i].p_payload + nals[i].i_payload), pic.i_pts});
    return true;
}

bool BoxEncoder::encodeAudio(std::vector<EncodedUnit>& out)
{
    if (!m_codecs)
        return false;
    const int channels = m_settings.audioChannels;
    const double step = 2.0 * M_PI * kToneHz / m_settings.audioSampleRate;
    for (int i = 0; i < kAudioFrameSamples; ++i) {
        const auto sample = std::int16_t(std::lround(8000.0 * std::sin(step * double(m_samplesIn + i))));
        for (int c = 0; c < channels; ++c)
            m_codecs->pcm[std::size_t(i) * std::size_t(channels) + std::size_t(c)] = sample;
    }
    m_samplesIn += kAudioFrameSamples;
    if (vssaac_feed_pcm(m_codecs->audio, m_codecs->pcm.data(), kAudioFrameSamples) < 0)
        return false;
    for (;;) {
        std::int32_t size = 0;
        std::int64_t time = 0;
        const int rc = vssaac_take_access_unit(m_codecs->audio, m_codecs->unit.data(),
                                               std::int32_t(m_codecs->unit.size()), &size, &time);
        if (rc != VSSAAC_OK)
            return rc == VSSAAC_NO_DATA;
        out.push_back({std::vector<std::uint8_t>(m_codecs->unit.begin(), m_codecs->unit.begin() + size),
                       m_audioOut * kAudioFrameSamples});
        ++m_audioOut;
    }
}

} // namespace h264pro
