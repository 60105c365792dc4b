#include "platform/dshow/camcorders/DvFilters.h"

#include "platform/dshow/AudioTypes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>

// ---- DV frame sound ----

namespace {
struct MemoryReader {
    const std::uint8_t* data;
    std::size_t length;
    std::size_t pos;
};

int readMemory(void* opaque, std::uint8_t* buf, int size)
{
    auto* r = static_cast<MemoryReader*>(opaque);
    const std::size_t n = std::min(std::size_t(size), r->length - r->pos);
    if (n == 0)
        return AVERROR_EOF;
    std::memcpy(buf, r->data + r->pos, n);
    r->pos += n;
    return int(n);
}
} // namespace

bool readDvFrameAudio(const std::uint8_t* frame, std::size_t length, std::vector<std::uint8_t>& pcm, int& channels,
                      int& rate)
{
    pcm.clear();
    const AVInputFormat* dv = av_find_input_format("dv");
    if (!dv || !frame || length == 0)
        return false;
    MemoryReader reader{frame, length, 0};
    constexpr int kIoSize = 4096;
    auto* ioBuffer = static_cast<std::uint8_t*>(av_malloc(kIoSize));
    AVIOContext* io = ioBuffer ? avio_alloc_context(ioBuffer, kIoSize, 0, &reader, readMemory, nullptr, nullptr) : nullptr;
    if (!io) {
        av_free(ioBuffer);
        return false;
    }
    AVFormatContext* fmt = avformat_alloc_context();
    bool ok = false;
    if (fmt) {
        fmt->pb = io;
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&fmt, nullptr, dv, nullptr) >= 0) {
            AVPacket* packet = av_packet_alloc();
            int audioStream = -1;
            while (packet && av_read_frame(fmt, packet) >= 0) {
                const AVStream* st = fmt->streams[packet->stream_index];
                if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                    st->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE &&
                    (audioStream < 0 || audioStream == packet->stream_index)) {
                    audioStream = packet->stream_index;
                    channels = st->codecpar->ch_layout.nb_channels;
                    rate = st->codecpar->sample_rate;
                    pcm.insert(pcm.end(), packet->data, packet->data + packet->size);
                    ok = channels > 0 && rate > 0;
                }
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
            avformat_close_input(&fmt);
        } // a failed open frees the context itself
    }
    av_freep(&io->buffer);
    avio_context_free(&io);
    return ok && !pcm.empty();
}

// ---- DV Splitter ----

DvSplitter::DvSplitter() : Filter(CLSID_DVSplitter)
{
    addPin(PINDIR_INPUT, "Input");
    addPin(PINDIR_OUTPUT, "DVVidOut0");
    addPin(PINDIR_OUTPUT, "AudOut00");
}

HRESULT DvSplitter::checkInputType(const Pin&, const AM_MEDIA_TYPE& mt) const
{
    return mt.majortype == MEDIATYPE_Interleaved && isDvSubtype(mt.subtype) && mt.formattype == FORMAT_DvInfo &&
                   mt.pbFormat && mt.cbFormat >= sizeof(DVINFO)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT DvSplitter::onConnect(Pin& pin, const AM_MEDIA_TYPE& mt)
{
    if (pin.direction() == PINDIR_INPUT) {
        DVINFO info;
        std::memcpy(&info, mt.pbFormat, sizeof info);
        m_pal = (info.dwDVVAuxSrc & kDvVAux50Hz) != 0;
        m_rate = dvAudioRate(info);
    } else if (pin.name() == "AudOut00") {
        m_audioTypeSent = false;
    }
    return S_OK;
}

void DvSplitter::outputTypes(const Pin& pin, std::vector<MediaType>& out) const
{
    if (!firstPin(PINDIR_INPUT)->isConnected())
        return;
    MediaType mt;
    if (pin.name() == "DVVidOut0") {
        makeVideoInfoType(mt.get(), firstPin(PINDIR_INPUT)->connectionType().subtype, 720, m_pal ? 576 : 480, 24,
                          m_pal ? 400000 : 333667);
        mt->lSampleSize = m_pal ? 144000 : 120000;
    } else {
        makePcmAudioType(mt.get(), 2, m_rate, 16);
    }
    out.push_back(mt);
}

HRESULT DvSplitter::receive(Pin&, MediaSample& sample)
{
    if (state() == State_Stopped)
        return S_FALSE;
    std::uint8_t* data = nullptr;
    if (FAILED(sample.GetPointer(&data)) || !data)
        return E_POINTER;
    const std::size_t length = std::size_t(sample.GetActualDataLength());
    Pin* videoOut = pins()[1].get();
    Pin* audioOut = pins()[2].get();
    REFERENCE_TIME start = 0, end = 0;
    sample.GetTime(&start, &end);
    if (audioOut->isConnected()) {
        int channels = 0, rate = 0;
        if (readDvFrameAudio(data, length, m_pcm, channels, rate)) {
            ++m_audioFrames;
            std::uint8_t* dst = m_audio.reserve(m_pcm.size());
            std::memcpy(dst, m_pcm.data(), m_pcm.size());
            m_audio.SetActualDataLength(long(m_pcm.size()));
            m_audio.SetTime(start, end);
            const AM_MEDIA_TYPE& connected = audioOut->connectionType();
            WAVEFORMATEX wf;
            std::memcpy(&wf, connected.pbFormat, sizeof wf);
            if (!m_audioTypeSent || wf.nChannels != channels || int(wf.nSamplesPerSec) != rate) {
                // The frame's own format when it differs from the connection's.
                MediaType mt(connected);
                auto* w = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
                w->nChannels = std::uint16_t(channels);
                w->nSamplesPerSec = std::uint32_t(rate);
                w->nBlockAlign = std::uint16_t(channels * 2);
                w->nAvgBytesPerSec = std::uint32_t(rate * channels * 2);
                m_audio.SetMediaType(&mt.get());
                m_audioTypeSent = true;
            } else {
                m_audio.SetMediaType(nullptr);
            }
            audioOut->deliver(m_audio);
        }
    }
    return videoOut->deliver(sample);
}

// ---- DV Video Decoder ----

DvVideoDecoder::DvVideoDecoder() : LibavVideoDecoder(CLSID_DVVideoCodec, AV_CODEC_ID_DVVIDEO, true) {}

HRESULT DvVideoDecoder::checkInputType(const Pin&, const AM_MEDIA_TYPE& mt) const
{
    return mt.majortype == MEDIATYPE_Video && isDvSubtype(mt.subtype) && bitmapHeaderOf(mt) ? S_OK
                                                                                              : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT DvVideoDecoder::get_IPDisplay(int* resolution)
{
    if (!resolution)
        return E_POINTER;
    *resolution = m_resolution;
    return S_OK;
}

HRESULT DvVideoDecoder::put_IPDisplay(int resolution)
{
    if (resolution < DVDECODERRESOLUTION_720x480 || resolution > DVDECODERRESOLUTION_88x60)
        return E_INVALIDARG;
    if (firstPin(PINDIR_INPUT)->isConnected())
        return VFW_E_ALREADY_CONNECTED;
    m_resolution = resolution;
    return S_OK;
}

HRESULT DvVideoDecoder::onConnect(Pin& pin, const AM_MEDIA_TYPE& mt)
{
    const HRESULT hr = LibavVideoDecoder::onConnect(pin, mt);
    if (FAILED(hr) || pin.direction() != PINDIR_INPUT)
        return hr;
    const bool pal = m_height == 576;
    switch (m_resolution) {
    case DVDECODERRESOLUTION_360x240:
        m_width /= 2;
        m_height /= 2;
        break;
    case DVDECODERRESOLUTION_180x120:
        m_width /= 4;
        m_height /= 4;
        break;
    case DVDECODERRESOLUTION_88x60:
        m_width = 88;
        m_height = pal ? 72 : 60;
        break;
    default:
        break;
    }
    return S_OK;
}
