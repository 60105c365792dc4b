#include "platform/dshow/camcorders/Mpeg2Filters.h"

#include "platform/dshow/AudioTypes.h"

#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/LibavVideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace {
constexpr unsigned kMaxPid = 0x1FFF;

MediaType pcmType(int channels, int rate)
{
    MediaType mt;
    makePcmAudioType(mt.get(), channels, rate, 16);
    return mt;
}

bool openDecoder(AVCodecID id, AVCodecContext*& codec, AVCodecParserContext*& parser, AVFrame*& frame,
                 AVPacket*& packet)
{
    const AVCodec* c = avcodec_find_decoder(id);
    if (!c)
        return false;
    codec = avcodec_alloc_context3(c);
    parser = av_parser_init(id);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    return codec && parser && frame && packet && avcodec_open2(codec, c, nullptr) >= 0;
}

// A new run starts on a fresh stream: nothing half-parsed or held back from the last one.
void restartDecoder(AVCodecContext* codec, AVCodecParserContext*& parser)
{
    if (!codec)
        return;
    avcodec_flush_buffers(codec);
    av_parser_close(parser);
    parser = av_parser_init(codec->codec_id);
}

void closeDecoder(AVCodecContext*& codec, AVCodecParserContext*& parser, AVFrame*& frame, AVPacket*& packet)
{
    av_parser_close(parser);
    parser = nullptr;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
}
} // namespace

// ---- MPEG-2 Demultiplexer ----

class Mpeg2Demultiplexer::PinMap : public IMPEG2PIDMap {
public:
    PinMap(Mpeg2Demultiplexer& owner, Pin* pin) : m_owner(owner), m_pin(pin) {}
    HRESULT MapPID(unsigned long count, const unsigned long* pids, MEDIA_SAMPLE_CONTENT content) override
    {
        if (!pids || count == 0)
            return E_POINTER;
        if (content != MEDIA_ELEMENTARY_STREAM && content != MEDIA_MPEG2_PSI)
            return E_NOTIMPL;
        for (unsigned long i = 0; i < count; ++i)
            if (pids[i] >= kMaxPid)
                return E_INVALIDARG;
        std::lock_guard<std::recursive_mutex> lock(m_owner.m_mutex);
        for (unsigned long i = 0; i < count; ++i) {
            Route& r = m_owner.m_routes[unsigned(pids[i])];
            r = Route();
            r.pin = m_pin;
            r.content = content;
        }
        return S_OK;
    }
    HRESULT UnmapPID(unsigned long count, const unsigned long* pids) override
    {
        if (!pids)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(m_owner.m_mutex);
        for (unsigned long i = 0; i < count; ++i) {
            auto it = m_owner.m_routes.find(unsigned(pids[i]));
            if (it != m_owner.m_routes.end() && it->second.pin == m_pin)
                m_owner.m_routes.erase(it);
        }
        return S_OK;
    }

private:
    Mpeg2Demultiplexer& m_owner;
    Pin* m_pin;
};

Mpeg2Demultiplexer::Mpeg2Demultiplexer() : Filter(CLSID_MPEG2Demultiplexer) { addPin(PINDIR_INPUT, "MPEG-2 Stream"); }
Mpeg2Demultiplexer::~Mpeg2Demultiplexer() = default;

HRESULT Mpeg2Demultiplexer::CreateOutputPin(const AM_MEDIA_TYPE* mt, const std::string& name, Pin** pin)
{
    if (!mt || !pin)
        return E_POINTER;
    *pin = nullptr;
    for (const auto& p : pins())
        if (p->name() == name)
            return VFW_E_DUPLICATE_NAME;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Pin& created = addPin(PINDIR_OUTPUT, name);
    m_pinTypes[&created] = MediaType(*mt);
    m_maps[&created] = std::make_unique<PinMap>(*this, &created);
    *pin = &created;
    return S_OK;
}

IMPEG2PIDMap* Mpeg2Demultiplexer::pidMapOf(const Pin* pin)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_maps.find(pin);
    return it == m_maps.end() ? nullptr : it->second.get();
}

HRESULT Mpeg2Demultiplexer::checkInputType(const Pin&, const AM_MEDIA_TYPE& mt) const
{
    return mt.majortype == MEDIATYPE_Stream && mt.subtype == MEDIASUBTYPE_MPEG2_TRANSPORT ? S_OK
                                                                                            : VFW_E_TYPE_NOT_ACCEPTED;
}

void Mpeg2Demultiplexer::outputTypes(const Pin& pin, std::vector<MediaType>& out) const
{
    auto* self = const_cast<Mpeg2Demultiplexer*>(this);
    std::lock_guard<std::recursive_mutex> lock(self->m_mutex);
    auto it = m_pinTypes.find(&pin);
    if (it != m_pinTypes.end())
        out.push_back(it->second);
}

HRESULT Mpeg2Demultiplexer::Stop()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_carry.clear();
        m_firstPts = -1;
        for (auto& [pid, route] : m_routes) {
            route.pending.clear();
            route.started = false;
            route.lastPtsTime = -1;
            route.lastStep = route.loopOffset = 0;
        }
    }
    return Filter::Stop();
}

HRESULT Mpeg2Demultiplexer::receive(Pin&, MediaSample& sample)
{
    if (state() == State_Stopped)
        return S_FALSE;
    std::uint8_t* data = nullptr;
    if (FAILED(sample.GetPointer(&data)) || !data)
        return E_POINTER;
    REFERENCE_TIME start = 0, end = 0;
    sample.GetTime(&start, &end);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_carry.insert(m_carry.end(), data, data + sample.GetActualDataLength());
    std::size_t at = 0;
    while (m_carry.size() - at >= kTsPacket) {
        if (m_carry[at] != 0x47) { // lost sync: look for the next packet start
            ++at;
            continue;
        }
        packet(m_carry.data() + at, start);
        at += kTsPacket;
    }
    m_carry.erase(m_carry.begin(), m_carry.begin() + std::ptrdiff_t(at));
    return S_OK;
}

void Mpeg2Demultiplexer::packet(const std::uint8_t* p, REFERENCE_TIME time)
{
    if (p[1] & 0x80) // transport error
        return;
    const unsigned pid = unsigned(p[1] & 0x1F) << 8 | p[2];
    auto it = m_routes.find(pid);
    if (it == m_routes.end())
        return;
    const bool unitStart = (p[1] & 0x40) != 0;
    const unsigned control = (p[3] >> 4) & 3;
    std::size_t offset = 4;
    if (control & 2)
        offset += 1 + std::size_t(p[4]);
    if (!(control & 1) || offset >= kTsPacket)
        return;
    Route& route = it->second;
    const std::uint8_t* payload = p + offset;
    const std::size_t n = kTsPacket - offset;
    if (route.content == MEDIA_MPEG2_PSI) {
        gatherSection(route, payload, n, unitStart);
        return;
    }
    if (unitStart) {
        flushPes(route);
        route.pending.assign(payload, payload + n);
        route.started = true;
        route.time = time;
    } else if (route.started) {
        route.pending.insert(route.pending.end(), payload, payload + n);
    }
    // A PES of known length goes out as soon as it is whole.
    if (route.started && route.pending.size() >= 6) {
        const std::size_t length = std::size_t(route.pending[4]) << 8 | route.pending[5];
        if (length != 0 && route.pending.size() >= 6 + length)
            flushPes(route);
    }
}

void Mpeg2Demultiplexer::flushPes(Route& route)
{
    std::vector<std::uint8_t> pes;
    pes.swap(route.pending);
    route.started = false;
    if (pes.size() < 9 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1)
        return;
    std::size_t end = pes.size();
    const std::size_t length = std::size_t(pes[4]) << 8 | pes[5];
    if (length != 0 && 6 + length < end)
        end = 6 + length;
    const std::size_t header = 9 + std::size_t(pes[8]);
    // A PES with a presentation time is stamped with it, as a demultiplexer does: the arrival
    // time of a stream's bytes says little of when its pictures and sound are due.
    if ((pes[7] & 0x80) && pes[8] >= 5 && pes.size() >= 14) {
        const std::uint64_t pts = (std::uint64_t(pes[9] & 0x0E) << 29) | (std::uint64_t(pes[10]) << 22) |
                                  (std::uint64_t(pes[11] & 0xFE) << 14) | (std::uint64_t(pes[12]) << 7) |
                                  (std::uint64_t(pes[13]) >> 1);
        route.time = ptsTime(route, pts);
    }
    if (header < end)
        send(route, pes.data() + header, end - header);
}

REFERENCE_TIME Mpeg2Demultiplexer::ptsTime(Route& route, std::uint64_t pts)
{
    if (m_firstPts < 0) {
        m_firstPts = std::int64_t(pts);
        m_firstPtsArrival = route.time;
    }
    // 90 kHz ticks to 100 ns.
    REFERENCE_TIME t = m_firstPtsArrival + (std::int64_t(pts) - m_firstPts) * 1000 / 9 + route.loopOffset;
    if (route.lastPtsTime >= 0 && t < route.lastPtsTime - 10000000) {
        // The stream started over (a replayed recording): go on from where it was.
        route.loopOffset += route.lastPtsTime - t + route.lastStep;
        t = route.lastPtsTime + route.lastStep;
    } else if (route.lastPtsTime >= 0 && t > route.lastPtsTime) {
        route.lastStep = t - route.lastPtsTime;
    }
    route.lastPtsTime = t;
    return t;
}

void Mpeg2Demultiplexer::gatherSection(Route& route, const std::uint8_t* payload, std::size_t n, bool unitStart)
{
    auto drain = [&] {
        while (route.pending.size() >= 3) {
            if (route.pending[0] == 0xFF) { // stuffing: the rest of the packet is empty
                route.pending.clear();
                route.started = false;
                return;
            }
            const std::size_t length = 3 + (std::size_t(route.pending[1] & 0x0F) << 8 | route.pending[2]);
            if (route.pending.size() < length)
                return;
            send(route, route.pending.data(), length);
            route.pending.erase(route.pending.begin(), route.pending.begin() + std::ptrdiff_t(length));
        }
    };
    if (unitStart) {
        const std::size_t pointer = payload[0];
        if (1 + pointer > n)
            return;
        if (route.started) {
            route.pending.insert(route.pending.end(), payload + 1, payload + 1 + pointer);
            drain();
        }
        route.pending.assign(payload + 1 + pointer, payload + n);
        route.started = true;
    } else if (route.started) {
        route.pending.insert(route.pending.end(), payload, payload + n);
    }
    drain();
}

void Mpeg2Demultiplexer::send(Route& route, const std::uint8_t* data, std::size_t n)
{
    if (!route.pin || !route.pin->isConnected() || n == 0)
        return;
    std::uint8_t* dst = m_out.reserve(n);
    std::memcpy(dst, data, n);
    m_out.SetActualDataLength(long(n));
    m_out.SetTime(route.time, route.time + 1);
    m_out.SetMediaType(nullptr);
    route.pin->deliver(m_out);
}

// ---- PSI Parser ----

PsiParser::PsiParser() : Filter(CLSID_PsiParser) { addPin(PINDIR_INPUT, "Input"); }

HRESULT PsiParser::checkInputType(const Pin&, const AM_MEDIA_TYPE& mt) const
{
    return mt.majortype == MEDIATYPE_MPEG2_SECTIONS ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

std::uint32_t PsiParser::crc32(const std::uint8_t* data, std::size_t n)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= std::uint32_t(data[i]) << 24;
        for (int b = 0; b < 8; ++b)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

HRESULT PsiParser::receive(Pin&, MediaSample& sample)
{
    std::uint8_t* s = nullptr;
    if (FAILED(sample.GetPointer(&s)) || !s)
        return E_POINTER;
    const std::size_t n = std::size_t(sample.GetActualDataLength());
    // A long-form section: header, body, CRC; one whose CRC does not check is dropped.
    if (n < 12 || !(s[1] & 0x80) || 3 + (std::size_t(s[1] & 0x0F) << 8 | s[2]) != n || crc32(s, n) != 0)
        return S_FALSE;
    if (!(s[5] & 0x01)) // not yet applicable
        return S_OK;
    if (s[0] == 0x00)
        readPat(s, n);
    else if (s[0] == 0x02)
        readPmt(s, n);
    return S_OK;
}

void PsiParser::readPat(const std::uint8_t* s, std::size_t n)
{
    const std::uint16_t tsid = std::uint16_t(s[3] << 8 | s[4]);
    const std::uint8_t version = (s[5] >> 1) & 0x1F;
    std::vector<unsigned long> mapPids;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_havePat && tsid == m_tsid && version == m_patVersion)
            return;
        m_havePat = true;
        m_announced = false;
        m_tsid = tsid;
        m_patVersion = version;
        m_programs.clear();
        for (std::size_t i = 8; i + 4 <= n - 4; i += 4) {
            Program p;
            p.number = std::uint16_t(s[i] << 8 | s[i + 1]);
            p.mapPid = std::uint16_t((s[i + 2] & 0x1F) << 8 | s[i + 3]);
            if (p.number == 0) // the network information table
                continue;
            m_programs.push_back(p);
            mapPids.push_back(p.mapPid);
        }
    }
    // The program maps come through the demultiplexer pin that feeds this parser.
    Pin* up = firstPin(PINDIR_INPUT)->connectedTo();
    auto* demux = up ? dynamic_cast<IMpeg2Demultiplexer*>(&up->filter()) : nullptr;
    IMPEG2PIDMap* map = demux ? demux->pidMapOf(up) : nullptr;
    if (map && !mapPids.empty())
        map->MapPID((unsigned long)mapPids.size(), mapPids.data(), MEDIA_MPEG2_PSI);
}

void PsiParser::readPmt(const std::uint8_t* s, std::size_t n)
{
    const std::uint16_t number = std::uint16_t(s[3] << 8 | s[4]);
    bool announce = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Program* program = nullptr;
        for (auto& p : m_programs)
            if (p.number == number)
                program = &p;
        if (!program)
            return;
        program->version = (s[5] >> 1) & 0x1F;
        program->pcrPid = std::uint16_t((s[8] & 0x1F) << 8 | s[9]);
        const std::size_t infoLength = std::size_t(s[10] & 0x0F) << 8 | s[11];
        program->streams.clear();
        for (std::size_t i = 12 + infoLength; i + 5 <= n - 4;) {
            program->streams.push_back({s[i], std::uint16_t((s[i + 1] & 0x1F) << 8 | s[i + 2])});
            i += 5 + (std::size_t(s[i + 3] & 0x0F) << 8 | s[i + 4]);
        }
        program->mapped = true;
        bool all = true;
        for (const auto& p : m_programs)
            all = all && p.mapped;
        announce = all && !m_announced;
        m_announced = m_announced || all;
    }
    if (announce)
        if (FilterGraph* g = graph())
            g->notify(EC_PROGRAMCHANGED, 0, 0);
}

const PsiParser::Program* PsiParser::program(std::uint16_t number) const
{
    for (const auto& p : m_programs)
        if (p.number == number)
            return &p;
    return nullptr;
}

HRESULT PsiParser::GetTransportStreamId(std::uint16_t* id)
{
    if (!id)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_havePat)
        return E_FAIL;
    *id = m_tsid;
    return S_OK;
}

HRESULT PsiParser::GetPatVersionNumber(std::uint8_t* version)
{
    if (!version)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_havePat)
        return E_FAIL;
    *version = m_patVersion;
    return S_OK;
}

HRESULT PsiParser::GetCountOfPrograms(int* count)
{
    if (!count)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    *count = int(m_programs.size());
    return S_OK;
}

HRESULT PsiParser::GetRecordProgramNumber(unsigned index, std::uint16_t* number)
{
    if (!number)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index >= m_programs.size())
        return E_INVALIDARG;
    *number = m_programs[index].number;
    return S_OK;
}

HRESULT PsiParser::GetRecordProgramMapPid(unsigned index, std::uint16_t* pid)
{
    if (!pid)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index >= m_programs.size())
        return E_INVALIDARG;
    *pid = m_programs[index].mapPid;
    return S_OK;
}

HRESULT PsiParser::FindRecordProgramMapPid(std::uint16_t number, std::uint16_t* pid)
{
    if (!pid)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    const Program* p = program(number);
    if (!p)
        return E_INVALIDARG;
    *pid = p->mapPid;
    return S_OK;
}

HRESULT PsiParser::GetPmtVersionNumber(std::uint16_t number, std::uint8_t* version)
{
    if (!version)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    const Program* p = program(number);
    if (!p || !p->mapped)
        return E_INVALIDARG;
    *version = p->version;
    return S_OK;
}

HRESULT PsiParser::GetCountOfElementaryStreams(std::uint16_t number, std::uint16_t* count)
{
    if (!count)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    const Program* p = program(number);
    if (!p || !p->mapped)
        return E_INVALIDARG;
    *count = std::uint16_t(p->streams.size());
    return S_OK;
}

HRESULT PsiParser::GetRecordStreamType(std::uint16_t number, unsigned index, std::uint8_t* type)
{
    if (!type)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    const Program* p = program(number);
    if (!p || index >= p->streams.size())
        return E_INVALIDARG;
    *type = p->streams[index].type;
    return S_OK;
}

HRESULT PsiParser::GetRecordElementaryPid(std::uint16_t number, unsigned index, std::uint16_t* pid)
{
    if (!pid)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    const Program* p = program(number);
    if (!p || index >= p->streams.size())
        return E_INVALIDARG;
    *pid = p->streams[index].pid;
    return S_OK;
}

// ---- MPEG-2 video decoder ----

Mpeg2VideoDecoder::Mpeg2VideoDecoder() : Filter(CLSID_Mpeg2VideoDecoder)
{
    addPin(PINDIR_INPUT, "Video In");
    addPin(PINDIR_OUTPUT, "Video Out");
}

Mpeg2VideoDecoder::~Mpeg2VideoDecoder() { release(); }

void Mpeg2VideoDecoder::release()
{
    sws_freeContext(m_sws);
    m_sws = nullptr;
    closeDecoder(m_codec, m_parser, m_frame, m_packet);
}

HRESULT Mpeg2VideoDecoder::checkInputType(const Pin&, const AM_MEDIA_TYPE& mt) const
{
    return mt.majortype == MEDIATYPE_Video && (mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO || mt.subtype == MEDIASUBTYPE_MPEG1Payload)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT Mpeg2VideoDecoder::onConnect(Pin& pin, const AM_MEDIA_TYPE& mt)
{
    if (pin.direction() == PINDIR_OUTPUT) {
        m_typeSent = false;
        return S_OK;
    }
    if (const BITMAPINFOHEADER* bih = bitmapHeaderOf(mt)) {
        if (bih->biWidth > 0 && bih->biWidth <= 8192 && bih->biHeight != 0 && std::abs(bih->biHeight) <= 8192) {
            m_width = bih->biWidth;
            m_height = std::abs(bih->biHeight);
        }
    }
    if (const REFERENCE_TIME t = frameTimeOf(mt); t > 0)
        m_frameTime = t;
    release();
    const AVCodecID id = mt.subtype == MEDIASUBTYPE_MPEG1Payload ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO;
    if (!openDecoder(id, m_codec, m_parser, m_frame, m_packet)) {
        release();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

void Mpeg2VideoDecoder::outputTypes(const Pin& pin, std::vector<MediaType>& out) const
{
    if (pin.direction() != PINDIR_OUTPUT || !firstPin(PINDIR_INPUT)->isConnected())
        return;
    MediaType mt;
    makeVideoInfoType(mt.get(), MEDIASUBTYPE_RGB24, m_width, m_height, 24, m_frameTime);
    out.push_back(mt);
}

HRESULT Mpeg2VideoDecoder::receive(Pin&, MediaSample& sample)
{
    if (state() == State_Stopped || !m_codec || !m_parser)
        return S_FALSE;
    std::uint8_t* data = nullptr;
    if (FAILED(sample.GetPointer(&data)) || !data)
        return E_POINTER;
    REFERENCE_TIME start = 0, end = 0;
    sample.GetTime(&start, &end);
    int left = sample.GetActualDataLength();
    while (left > 0) {
        std::uint8_t* out = nullptr;
        int outSize = 0;
        const int used = av_parser_parse2(m_parser, m_codec, &out, &outSize, data, left, AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
        if (used < 0)
            return S_FALSE;
        data += used;
        left -= used;
        if (outSize == 0)
            continue;
        m_packet->data = out;
        m_packet->size = outSize;
        if (avcodec_send_packet(m_codec, m_packet) < 0)
            continue;
        while (avcodec_receive_frame(m_codec, m_frame) >= 0) {
            deliverFrame(start);
            av_frame_unref(m_frame);
        }
    }
    return S_OK;
}

HRESULT Mpeg2VideoDecoder::Stop()
{
    restartDecoder(m_codec, m_parser);
    return Filter::Stop();
}

void Mpeg2VideoDecoder::deliverFrame(REFERENCE_TIME time)
{
    Pin* out = firstPin(PINDIR_OUTPUT);
    if (!out->isConnected() || m_frame->width <= 0 || m_frame->height <= 0)
        return;
    if (m_frame->width != m_width || m_frame->height != m_height) {
        m_width = m_frame->width;
        m_height = m_frame->height;
        m_typeSent = false;
    }
    const int stride = (m_width * 3 + 3) & ~3;
    std::uint8_t* dst = m_out.reserve(std::size_t(stride) * std::size_t(m_height));
    m_sws = sws_getCachedContext(m_sws, m_width, m_height, AVPixelFormat(m_frame->format), m_width, m_height,
                                 AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_sws)
        return;
    scaleToBottomUp(m_sws, m_frame, m_scratch, m_width, m_height, dst, stride);
    m_out.SetActualDataLength(long(std::size_t(stride) * std::size_t(m_height)));
    m_out.SetTime(time, time + m_frameTime);
    if (!m_typeSent) {
        MediaType mt;
        makeVideoInfoType(mt.get(), MEDIASUBTYPE_RGB24, m_width, m_height, 24, m_frameTime);
        m_out.SetMediaType(&mt.get());
        m_typeSent = true;
    } else {
        m_out.SetMediaType(nullptr);
    }
    ++m_decoded;
    out->deliver(m_out);
}

// ---- MPEG audio decoder ----

MpegAudioDecoder::MpegAudioDecoder() : Filter(CLSID_MpegAudioDecoder)
{
    addPin(PINDIR_INPUT, "Audio In");
    addPin(PINDIR_OUTPUT, "Audio Out");
}

MpegAudioDecoder::~MpegAudioDecoder() { release(); }

void MpegAudioDecoder::release() { closeDecoder(m_codec, m_parser, m_frame, m_packet); }

HRESULT MpegAudioDecoder::checkInputType(const Pin&, const AM_MEDIA_TYPE& mt) const
{
    return mt.majortype == MEDIATYPE_Audio && (mt.subtype == MEDIASUBTYPE_MPEG1Payload || mt.subtype == MEDIASUBTYPE_MPEG2_AUDIO)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MpegAudioDecoder::onConnect(Pin& pin, const AM_MEDIA_TYPE& mt)
{
    if (pin.direction() == PINDIR_OUTPUT) {
        m_typeSent = false;
        return S_OK;
    }
    if (mt.formattype == FORMAT_WaveFormatEx && mt.pbFormat && mt.cbFormat >= sizeof(WAVEFORMATEX)) {
        WAVEFORMATEX wf;
        std::memcpy(&wf, mt.pbFormat, sizeof wf);
        if (wf.nChannels > 0 && wf.nChannels <= 8 && wf.nSamplesPerSec > 0 && wf.nSamplesPerSec <= 192000) {
            m_channels = wf.nChannels;
            m_rate = int(wf.nSamplesPerSec);
        }
    }
    release();
    if (!openDecoder(AV_CODEC_ID_MP2, m_codec, m_parser, m_frame, m_packet)) {
        release();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

void MpegAudioDecoder::outputTypes(const Pin& pin, std::vector<MediaType>& out) const
{
    if (pin.direction() == PINDIR_OUTPUT && firstPin(PINDIR_INPUT)->isConnected())
        out.push_back(pcmType(m_channels, m_rate));
}

HRESULT MpegAudioDecoder::Stop()
{
    restartDecoder(m_codec, m_parser);
    return Filter::Stop();
}

HRESULT MpegAudioDecoder::receive(Pin&, MediaSample& sample)
{
    Pin* outPin = firstPin(PINDIR_OUTPUT);
    if (state() == State_Stopped || !m_codec || !m_parser)
        return S_FALSE;
    std::uint8_t* data = nullptr;
    if (FAILED(sample.GetPointer(&data)) || !data)
        return E_POINTER;
    REFERENCE_TIME start = 0, end = 0;
    sample.GetTime(&start, &end);
    m_pcm.clear();
    int channels = m_channels, rate = m_rate;
    int left = sample.GetActualDataLength();
    while (left > 0) {
        std::uint8_t* out = nullptr;
        int outSize = 0;
        const int used = av_parser_parse2(m_parser, m_codec, &out, &outSize, data, left, AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
        if (used < 0)
            break;
        data += used;
        left -= used;
        if (outSize == 0)
            continue;
        m_packet->data = out;
        m_packet->size = outSize;
        if (avcodec_send_packet(m_codec, m_packet) < 0)
            continue;
        while (avcodec_receive_frame(m_codec, m_frame) >= 0) {
            const int ch = m_frame->ch_layout.nb_channels;
            const int frames = m_frame->nb_samples;
            channels = ch;
            rate = m_frame->sample_rate;
            const std::size_t at = m_pcm.size();
            m_pcm.resize(at + std::size_t(frames) * std::size_t(ch) * 2);
            auto* dst = reinterpret_cast<std::int16_t*>(m_pcm.data() + at);
            const auto format = AVSampleFormat(m_frame->format);
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < ch; ++c) {
                    std::int16_t v = 0;
                    if (format == AV_SAMPLE_FMT_S16)
                        v = reinterpret_cast<const std::int16_t*>(m_frame->data[0])[i * ch + c];
                    else if (format == AV_SAMPLE_FMT_S16P)
                        v = reinterpret_cast<const std::int16_t*>(m_frame->data[c])[i];
                    else if (format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_FLT) {
                        const float f = format == AV_SAMPLE_FMT_FLTP
                                            ? reinterpret_cast<const float*>(m_frame->data[c])[i]
                                            : reinterpret_cast<const float*>(m_frame->data[0])[i * ch + c];
                        v = std::int16_t(std::max(-32768.f, std::min(32767.f, f * 32768.f)));
                    }
                    dst[i * ch + c] = v;
                }
            av_frame_unref(m_frame);
        }
    }
    if (m_pcm.empty() || !outPin->isConnected())
        return S_OK;
    std::uint8_t* dst = m_out.reserve(m_pcm.size());
    std::memcpy(dst, m_pcm.data(), m_pcm.size());
    m_out.SetActualDataLength(long(m_pcm.size()));
    m_out.SetTime(start, end);
    if (!m_typeSent || channels != m_channels || rate != m_rate) {
        m_channels = channels;
        m_rate = rate;
        MediaType mt = pcmType(channels, rate);
        m_out.SetMediaType(&mt.get());
        m_typeSent = true;
    } else {
        m_out.SetMediaType(nullptr);
    }
    return outPin->deliver(m_out);
}
