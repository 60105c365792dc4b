#pragma once
// The MPEG-2 side of an HDV camera's graph. "MPEG-2 Demultiplexer": transport packets in,
// output pins made on request, each fed the PIDs mapped to it (program-table sections, or
// the payload of the elementary stream's PES packets stamped with the input's time).
// "PSI Parser": reads the association and program-map tables, checking their CRC, maps the
// program-map PIDs on the demultiplexer pin that feeds it, and posts EC_PROGRAMCHANGED once
// every program's map is known. The video decoder turns MPEG-1/2 video into bottom-up RGB24
// (a sample carries the new type when the picture size changes); the audio decoder turns
// MPEG audio into 16-bit PCM.
#include "platform/dshow/camcorders/CamcorderTypes.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class Mpeg2Demultiplexer : public Filter, public IMpeg2Demultiplexer {
public:
    Mpeg2Demultiplexer();
    ~Mpeg2Demultiplexer() override;
    HRESULT CreateOutputPin(const AM_MEDIA_TYPE* mt, const std::string& name, Pin** pin) override;
    IMPEG2PIDMap* pidMapOf(const Pin* pin) override;

    HRESULT checkInputType(const Pin& pin, const AM_MEDIA_TYPE& mt) const override;
    void outputTypes(const Pin& pin, std::vector<MediaType>& out) const override;
    HRESULT receive(Pin& pin, MediaSample& sample) override;
    HRESULT Stop() override;

private:
    class PinMap;
    struct Route {
        Pin* pin = nullptr;
        MEDIA_SAMPLE_CONTENT content = MEDIA_ELEMENTARY_STREAM;
        std::vector<std::uint8_t> pending; // section or PES being gathered
        REFERENCE_TIME time = 0;
        bool started = false;
        REFERENCE_TIME lastPtsTime = -1, lastStep = 0, loopOffset = 0; // the route's PTS times
    };
    // The time of a PES that carries a presentation time: on the stream's own clock (the first
    // PTS at the arrival time of its PES), continuous when the stream starts over.
    REFERENCE_TIME ptsTime(Route& route, std::uint64_t pts);
    void packet(const std::uint8_t* p, REFERENCE_TIME time);
    void flushPes(Route& route);
    void gatherSection(Route& route, const std::uint8_t* payload, std::size_t n, bool unitStart);
    void send(Route& route, const std::uint8_t* data, std::size_t n);
    friend class PinMap;

    std::recursive_mutex m_mutex; // the routes: mapped from the parser's thread and the builder's
    std::map<unsigned, Route> m_routes;
    std::map<const Pin*, MediaType> m_pinTypes;
    std::map<const Pin*, std::unique_ptr<PinMap>> m_maps;
    std::vector<std::uint8_t> m_carry;
    MediaSample m_out;
    std::int64_t m_firstPts = -1;
    REFERENCE_TIME m_firstPtsArrival = 0;
};

class PsiParser : public Filter, public IMpeg2PsiParser {
public:
    PsiParser();
    HRESULT checkInputType(const Pin& pin, const AM_MEDIA_TYPE& mt) const override;
    HRESULT receive(Pin& pin, MediaSample& sample) override;

    HRESULT GetTransportStreamId(std::uint16_t* id) override;
    HRESULT GetPatVersionNumber(std::uint8_t* version) override;
    HRESULT GetCountOfPrograms(int* count) override;
    HRESULT GetRecordProgramNumber(unsigned index, std::uint16_t* number) override;
    HRESULT GetRecordProgramMapPid(unsigned index, std::uint16_t* pid) override;
    HRESULT FindRecordProgramMapPid(std::uint16_t programNumber, std::uint16_t* pid) override;
    HRESULT GetPmtVersionNumber(std::uint16_t programNumber, std::uint8_t* version) override;
    HRESULT GetCountOfElementaryStreams(std::uint16_t programNumber, std::uint16_t* count) override;
    HRESULT GetRecordStreamType(std::uint16_t programNumber, unsigned index, std::uint8_t* type) override;
    HRESULT GetRecordElementaryPid(std::uint16_t programNumber, unsigned index, std::uint16_t* pid) override;

    // The MPEG-2 section CRC (polynomial 0x04C11DB7, initial value all ones, no reflection).
    static std::uint32_t crc32(const std::uint8_t* data, std::size_t n);

private:
    struct Stream {
        std::uint8_t type;
        std::uint16_t pid;
    };
    struct Program {
        std::uint16_t number = 0, mapPid = 0, pcrPid = 0;
        std::uint8_t version = 0;
        bool mapped = false;
        std::vector<Stream> streams;
    };
    void readPat(const std::uint8_t* s, std::size_t n);
    void readPmt(const std::uint8_t* s, std::size_t n);
    const Program* program(std::uint16_t number) const;

    mutable std::mutex m_mutex;
    bool m_havePat = false, m_announced = false;
    std::uint16_t m_tsid = 0;
    std::uint8_t m_patVersion = 0;
    std::vector<Program> m_programs;
};

class Mpeg2VideoDecoder : public Filter {
public:
    Mpeg2VideoDecoder();
    ~Mpeg2VideoDecoder() override;
    HRESULT checkInputType(const Pin& pin, const AM_MEDIA_TYPE& mt) const override;
    HRESULT onConnect(Pin& pin, const AM_MEDIA_TYPE& mt) override;
    void outputTypes(const Pin& pin, std::vector<MediaType>& out) const override;
    HRESULT receive(Pin& pin, MediaSample& sample) override;
    HRESULT Stop() override;
    long framesDecoded() const { return m_decoded; }

private:
    void release();
    void deliverFrame(REFERENCE_TIME time);
    AVCodecContext* m_codec = nullptr;
    AVCodecParserContext* m_parser = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
    int m_width = 720, m_height = 480;
    REFERENCE_TIME m_frameTime = 333667;
    bool m_typeSent = false;
    MediaSample m_out;
    std::vector<std::uint8_t> m_scratch;
    std::atomic<long> m_decoded{0}; // counted on the streaming thread, read on any
};

class MpegAudioDecoder : public Filter {
public:
    MpegAudioDecoder();
    ~MpegAudioDecoder() override;
    HRESULT checkInputType(const Pin& pin, const AM_MEDIA_TYPE& mt) const override;
    HRESULT onConnect(Pin& pin, const AM_MEDIA_TYPE& mt) override;
    void outputTypes(const Pin& pin, std::vector<MediaType>& out) const override;
    HRESULT receive(Pin& pin, MediaSample& sample) override;
    HRESULT Stop() override;

private:
    void release();
    AVCodecContext* m_codec = nullptr;
    AVCodecParserContext* m_parser = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_channels = 2, m_rate = 48000;
    bool m_typeSent = false;
    std::vector<std::uint8_t> m_pcm;
    MediaSample m_out;
};
