// The MP4 muxer library over libavformat's MP4 muxer. Tracks are described by texts that
// carry their codec configuration in hexadecimal:
//   "video=h264 sps=<hex> pps=<hex>"      "audio=aac config=<hex>"
// The file header is written with the first video sample, whose picture size the H.264
// parser reads from the parameter sets and the picture.
#include "platform/mp4muxer/mp4_muxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#define MP4MUXER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr AVRational kInputTime = {1, 10000000}; // 100 ns

std::string hex(const uint8_t* data, int length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; data && i < length; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// The hexadecimal value of key=... in the text.
std::vector<uint8_t> field(const std::string& text, const std::string& key)
{
    std::vector<uint8_t> out;
    const size_t at = text.find(key + "=");
    if (at == std::string::npos)
        return out;
    auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    for (size_t i = at + key.size() + 1; i + 1 < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        out.push_back(uint8_t(hi << 4 | lo));
    }
    return out;
}

void putExtradata(AVCodecParameters* par, const std::vector<uint8_t>& bytes)
{
    par->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        return;
    std::memcpy(par->extradata, bytes.data(), bytes.size());
    par->extradata_size = int(bytes.size());
}

class Maker final : public IVSS_MP4Maker {
public:
    Maker(const VSS_MP4MuxerSettings& settings, IVSS_MP4MuxerLoggingSupport* logger)
        : m_path(settings.outputPath ? settings.outputPath : ""), m_logger(logger)
    {
    }
    ~Maker()
    {
        if (m_context) {
            if (m_context->pb)
                avio_closep(&m_context->pb);
            avformat_free_context(m_context);
        }
    }

    bool open()
    {
        if (m_path.empty())
            return false;
        if (avformat_alloc_output_context2(&m_context, nullptr, "mp4", m_path.c_str()) < 0 || !m_context)
            return message("cannot make an MP4 muxer");
        return true;
    }

    int addTrack(const char* description) override
    {
        if (!m_context || !description || m_headerWritten)
            return -1;
        const std::string text(description);
        AVStream* st = avformat_new_stream(m_context, nullptr);
        if (!st)
            return -1;
        AVCodecParameters* par = st->codecpar;
        if (text.rfind("video=h264", 0) == 0) {
            const std::vector<uint8_t> sps = field(text, "sps"), pps = field(text, "pps");
            if (sps.empty() || pps.empty())
                return -1;
            // Parameter sets with start codes: the muxer turns them into its avcC and the
            // samples into length-prefixed form.
            static const uint8_t startCode[4] = {0, 0, 0, 1};
            m_videoHeader.assign(startCode, startCode + 4);
            m_videoHeader.insert(m_videoHeader.end(), sps.begin(), sps.end());
            m_videoHeader.insert(m_videoHeader.end(), startCode, startCode + 4);
            m_videoHeader.insert(m_videoHeader.end(), pps.begin(), pps.end());
            par->codec_type = AVMEDIA_TYPE_VIDEO;
            par->codec_id = AV_CODEC_ID_H264;
            putExtradata(par, m_videoHeader);
            st->time_base = {1, 90000};
            m_video = st->index;
        } else if (text.rfind("audio=aac", 0) == 0) {
            const std::vector<uint8_t> config = field(text, "config");
            if (config.size() < 2)
                return -1;
            static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
            const int rateIndex = (config[0] & 7) << 1 | config[1] >> 7;
            const int channels = (config[1] >> 3) & 15;
            if (rateIndex > 12 || channels == 0)
                return -1;
            par->codec_type = AVMEDIA_TYPE_AUDIO;
            par->codec_id = AV_CODEC_ID_AAC;
            par->sample_rate = rates[rateIndex];
            av_channel_layout_default(&par->ch_layout, channels);
            par->frame_size = 1024;
            putExtradata(par, config);
            st->time_base = {1, par->sample_rate};
        } else {
            return -1;
        }
        return st->index;
    }

    int trackCount() const override { return m_context ? int(m_context->nb_streams) : 0; }

    bool start()
    {
        if (!m_context || m_context->nb_streams == 0)
            return false;
        if (avio_open(&m_context->pb, m_path.c_str(), AVIO_FLAG_WRITE) < 0)
            return message("cannot open the output file");
        m_started = true;
        return true;
    }

    bool save(int track, const uint8_t* data, int length, int64_t time, int sync)
    {
        if (!m_started || track < 0 || track >= int(m_context->nb_streams) || !data || length <= 0)
            return false;
        if (!m_headerWritten) {
            if (track != m_video && m_video >= 0)
                return false; // the header waits for the picture size
            if (track == m_video && !readPictureSize(data, length))
                return message("the first picture gives no picture size");
            // A fragmented file: every key frame and every quarter second of media closes a
            // fragment that readers can play, so a crash loses at most the fragment being
            // written, well under a second.
            AVDictionary* options = nullptr;
            av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
            av_dict_set(&options, "frag_duration", "250000", 0);
            const int rc = avformat_write_header(m_context, &options);
            av_dict_free(&options);
            if (rc < 0)
                return message("cannot write the file header");
            m_headerWritten = true;
        }
        AVStream* st = m_context->streams[track];
        AVPacket* packet = av_packet_alloc();
        if (!packet)
            return false;
        packet->data = const_cast<uint8_t*>(data);
        packet->size = length;
        packet->stream_index = track;
        packet->pts = packet->dts = av_rescale_q(time, kInputTime, st->time_base);
        if (sync)
            packet->flags |= AV_PKT_FLAG_KEY;
        int rc = av_write_frame(m_context, packet);
        av_packet_free(&packet);
        // What the muxer has given its output goes to the system at once, not when its buffer
        // fills.
        if (rc >= 0)
            avio_flush(m_context->pb);
        return rc >= 0 || message("cannot write a sample");
    }

    bool endOfStream(int) override
    {
        if (!m_started)
            return false;
        m_started = false;
        bool ok = m_headerWritten && av_write_trailer(m_context) >= 0;
        if (m_context->pb && m_context->pb->error < 0)
            ok = false;
        if (avio_closep(&m_context->pb) < 0)
            ok = false;
        return ok || message("cannot complete the file");
    }

private:
    bool message(const char* text)
    {
        if (m_logger && m_logger->isEnabled())
            m_logger->printLevel(1, text);
        return false;
    }

    bool readPictureSize(const uint8_t* data, int length)
    {
        AVStream* st = m_context->streams[m_video];
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
        AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
        std::vector<uint8_t> stream = m_videoHeader;
        stream.insert(stream.end(), data, data + length);
        stream.resize(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        const int size = int(stream.size()) - AV_INPUT_BUFFER_PADDING_SIZE;
        if (parser && context) {
            uint8_t* out = nullptr;
            int outSize = 0;
            av_parser_parse2(parser, context, &out, &outSize, stream.data(), size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            av_parser_parse2(parser, context, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            st->codecpar->width = parser->width > 0 ? parser->width : context->width;
            st->codecpar->height = parser->height > 0 ? parser->height : context->height;
        }
        av_parser_close(parser);
        avcodec_free_context(&context);
        return st->codecpar->width > 0 && st->codecpar->height > 0;
    }

    std::string m_path;
    IVSS_MP4MuxerLoggingSupport* m_logger;
    AVFormatContext* m_context = nullptr;
    std::vector<uint8_t> m_videoHeader;
    int m_video = -1;
    bool m_started = false;
    bool m_headerWritten = false;
};

} // namespace

MP4MUXER_EXPORT VSS_MP4MuxerSettings* dll_makeInitSettingsStructure()
{
    return new (std::nothrow) VSS_MP4MuxerSettings{};
}

MP4MUXER_EXPORT void dll_deleteInitSettingsStructure(VSS_MP4MuxerSettings* settings) { delete settings; }

MP4MUXER_EXPORT IVSS_MP4Maker* dll_createMP4Maker(VSS_MP4MuxerSettings* settings, IVSS_MP4MuxerLoggingSupport* logger)
{
    if (!settings)
        return nullptr;
    auto* maker = new (std::nothrow) Maker(*settings, logger);
    if (maker && !maker->open()) {
        delete maker;
        return nullptr;
    }
    return maker;
}

MP4MUXER_EXPORT void dll_deleteMP4Maker(IVSS_MP4Maker* maker) { delete static_cast<Maker*>(maker); }

MP4MUXER_EXPORT void dll_writeH264(char* text, int size, const uint8_t* sps, int spsLength, const uint8_t* pps,
                                   int ppsLength)
{
    if (text && size > 0)
        std::snprintf(text, size_t(size), "video=h264 sps=%s pps=%s", hex(sps, spsLength).c_str(),
                      hex(pps, ppsLength).c_str());
}

MP4MUXER_EXPORT void dll_writeAAC(char* text, int size, const uint8_t* config, int length)
{
    if (text && size > 0)
        std::snprintf(text, size_t(size), "audio=aac config=%s", hex(config, length).c_str());
}

MP4MUXER_EXPORT bool dll_start(IVSS_MP4Maker* maker) { return maker && static_cast<Maker*>(maker)->start(); }

MP4MUXER_EXPORT bool dll_save(IVSS_MP4Maker* maker, int track, const uint8_t* data, int length, int64_t time, int sync)
{
    return maker && static_cast<Maker*>(maker)->save(track, data, length, time, sync);
}
