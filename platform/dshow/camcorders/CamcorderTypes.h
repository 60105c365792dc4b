#pragma once
// Identifiers, format blocks and interfaces of the camcorder filters: the DV splitter and
// decoder, the MPEG-2 demultiplexer with its PID map, the program-table parser, and the
// MPEG-2 video and MPEG audio decoders.
#include "platform/dshow/Filter.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Creatable filters.
extern const GUID CLSID_DVVideoCodec, CLSID_DVSplitter, CLSID_MPEG2Demultiplexer, CLSID_PsiParser,
    CLSID_Mpeg2VideoDecoder, CLSID_MpegAudioDecoder;
extern const GUID IID_PsiParser;
// Types of the camcorder streams.
extern const GUID MEDIATYPE_MPEG2_SECTIONS, MEDIASUBTYPE_None, MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_MPEG2_AUDIO,
    MEDIASUBTYPE_MPEG1Payload, MEDIASUBTYPE_MPEG2_PROGRAM, MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE,
    MEDIASUBTYPE_MPEG2_UDCR_TRANSPORT, FORMAT_DvInfo;
extern const GUID MEDIASUBTYPE_DVSD, MEDIASUBTYPE_dvsl, MEDIASUBTYPE_dvhd, MEDIASUBTYPE_dv25, MEDIASUBTYPE_dv50,
    MEDIASUBTYPE_dvh1;
// A FOURCC subtype of one of the DV families ("dvsd", "DVSD", "dvsl", "dvhd", "dv25", "dv50", "dvh1").
bool isDvSubtype(const GUID& subtype);

// The DV stream's source packs: the 50/60 flag of the video source pack (bit 21, set for
// 625-line PAL) and the sampling frequency of the audio source pack (bits 27..29: 0 48 kHz,
// 1 44.1 kHz, 2 32 kHz).
struct DVINFO {
    std::uint32_t dwDVAAuxSrc;
    std::uint32_t dwDVAAuxCtl;
    std::uint32_t dwDVAAuxSrc1;
    std::uint32_t dwDVAAuxCtl1;
    std::uint32_t dwDVVAuxSrc;
    std::uint32_t dwDVVAuxCtl;
    std::uint32_t dwDVReserved[2];
};
static_assert(sizeof(DVINFO) == 32);
constexpr std::uint32_t kDvVAux50Hz = 1u << 21;
// An MPEG-2 transport stream packet's bytes.
constexpr std::size_t kTsPacket = 188;
inline int dvAudioRate(const DVINFO& info)
{
    const std::uint32_t smp = (info.dwDVAAuxSrc >> 27) & 7u;
    return smp == 1 ? 44100 : smp == 2 ? 32000 : 48000;
}

// The display resolution of the DV decoder.
constexpr int DVDECODERRESOLUTION_720x480 = 1000;
constexpr int DVDECODERRESOLUTION_360x240 = 1001;
constexpr int DVDECODERRESOLUTION_180x120 = 1002;
constexpr int DVDECODERRESOLUTION_88x60 = 1003;
class IIPDVDec {
public:
    virtual ~IIPDVDec() = default;
    virtual HRESULT get_IPDisplay(int* resolution) = 0;
    virtual HRESULT put_IPDisplay(int resolution) = 0;
};

enum MEDIA_SAMPLE_CONTENT {
    MEDIA_TRANSPORT_PACKET = 0,
    MEDIA_ELEMENTARY_STREAM = 1,
    MEDIA_MPEG2_PSI = 2,
    MEDIA_TRANSPORT_PAYLOAD = 3,
};
class IMPEG2PIDMap {
public:
    virtual ~IMPEG2PIDMap() = default;
    virtual HRESULT MapPID(unsigned long count, const unsigned long* pids, MEDIA_SAMPLE_CONTENT content) = 0;
    virtual HRESULT UnmapPID(unsigned long count, const unsigned long* pids) = 0;
};
class IMpeg2Demultiplexer {
public:
    virtual ~IMpeg2Demultiplexer() = default;
    virtual HRESULT CreateOutputPin(const AM_MEDIA_TYPE* mt, const std::string& name, Pin** pin) = 0;
    // The PID map of one of the demultiplexer's output pins (null for any other pin).
    virtual IMPEG2PIDMap* pidMapOf(const Pin* pin) = 0;
};

// Posted through the graph by the program-table parser once it has read the program map of
// every program the association table lists.
constexpr long EC_PROGRAMCHANGED = 0x8064;

// The program-table parser, in the order of its interface.
class IMpeg2PsiParser {
public:
    virtual ~IMpeg2PsiParser() = default;
    virtual HRESULT GetTransportStreamId(std::uint16_t* id) = 0;
    virtual HRESULT GetPatVersionNumber(std::uint8_t* version) = 0;
    virtual HRESULT GetCountOfPrograms(int* count) = 0;
    virtual HRESULT GetRecordProgramNumber(unsigned index, std::uint16_t* number) = 0;
    virtual HRESULT GetRecordProgramMapPid(unsigned index, std::uint16_t* pid) = 0;
    virtual HRESULT FindRecordProgramMapPid(std::uint16_t programNumber, std::uint16_t* pid) = 0;
    virtual HRESULT GetPmtVersionNumber(std::uint16_t programNumber, std::uint8_t* version) = 0;
    virtual HRESULT GetCountOfElementaryStreams(std::uint16_t programNumber, std::uint16_t* count) = 0;
    virtual HRESULT GetRecordStreamType(std::uint16_t programNumber, unsigned index, std::uint8_t* type) = 0;
    virtual HRESULT GetRecordElementaryPid(std::uint16_t programNumber, unsigned index, std::uint16_t* pid) = 0;
};
