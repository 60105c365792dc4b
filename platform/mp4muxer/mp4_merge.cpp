// The chunk merge tool: remuxes one MP4 chunk into an MPEG transport stream with libavformat.
//
//   mp4_merge -a -c ts -i <chunk.mp4> -o <chunk.ts> [-s <start ms>]
//
// -a keeps every audio and video stream, -c names the output container (only "ts"), -s shifts
// the time stamps by the chunk's start in the broadcast so consecutive chunks continue each
// other. The output is written beside its name and renamed into place when whole, so a reader
// finds either the whole transport stream or none. Exit status 0 on success, 1 on bad
// arguments, 2 when the input cannot be read, 3 when the output cannot be written.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: mp4_merge -a -c ts -i <input.mp4> -o <output.ts> [-s <start ms>]\n");
    return 1;
}

int fail(const char* what, const std::string& path, int code)
{
    std::fprintf(stderr, "mp4_merge: %s %s\n", what, path.c_str());
    return code;
}

struct Files {
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    ~Files()
    {
        if (out) {
            if (out->pb)
                avio_closep(&out->pb);
            avformat_free_context(out);
        }
        avformat_close_input(&in);
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::string input, output, container;
    double startMs = 0.0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "-a")
            continue;
        const char* v = value();
        if (!v)
            return usage();
        if (a == "-c")
            container = v;
        else if (a == "-i")
            input = v;
        else if (a == "-o")
            output = v;
        else if (a == "-s")
            startMs = std::strtod(v, nullptr);
        else
            return usage();
    }
    if (container != "ts" || input.empty() || output.empty())
        return usage();
    av_log_set_level(AV_LOG_ERROR);

    Files f;
    if (avformat_open_input(&f.in, input.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(f.in, nullptr) < 0)
        return fail("cannot read", input, 2);
    const std::string partial = output + ".part";
    if (avformat_alloc_output_context2(&f.out, nullptr, "mpegts", partial.c_str()) < 0 || !f.out)
        return fail("cannot make", partial, 3);
    std::vector<int> map(f.in->nb_streams, -1);
    for (unsigned i = 0; i < f.in->nb_streams; ++i) {
        const AVCodecParameters* par = f.in->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* s = avformat_new_stream(f.out, nullptr);
        if (!s || avcodec_parameters_copy(s->codecpar, par) < 0)
            return fail("cannot make", partial, 3);
        s->codecpar->codec_tag = 0;
        map[i] = s->index;
    }
    if (f.out->nb_streams == 0)
        return fail("no audio or video in", input, 2);
    if (avio_open(&f.out->pb, partial.c_str(), AVIO_FLAG_WRITE) < 0)
        return fail("cannot write", partial, 3);
    if (avformat_write_header(f.out, nullptr) < 0)
        return fail("cannot write", partial, 3);

    AVPacket* pkt = av_packet_alloc();
    int rc = 0;
    while (pkt && av_read_frame(f.in, pkt) >= 0) {
        const int to = pkt->stream_index < int(map.size()) ? map[pkt->stream_index] : -1;
        if (to < 0) {
            av_packet_unref(pkt);
            continue;
        }
        const AVRational from = f.in->streams[pkt->stream_index]->time_base;
        const AVRational tb = f.out->streams[to]->time_base;
        av_packet_rescale_ts(pkt, from, tb);
        const int64_t shift = av_rescale_q(int64_t(startMs * 1000.0), AVRational{1, 1000000}, tb);
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts += shift;
        if (pkt->dts != AV_NOPTS_VALUE)
            pkt->dts += shift;
        pkt->stream_index = to;
        pkt->pos = -1;
        if (av_interleaved_write_frame(f.out, pkt) < 0) {
            rc = 3;
            break;
        }
    }
    av_packet_free(&pkt);
    if (rc == 0 && av_write_trailer(f.out) < 0)
        rc = 3;
    if (avio_closep(&f.out->pb) < 0)
        rc = 3;
    if (rc != 0) {
        std::remove(partial.c_str());
        return fail("cannot write", output, rc);
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        std::remove(partial.c_str());
        return fail("cannot rename into", output, 3);
    }
    return 0;
}
