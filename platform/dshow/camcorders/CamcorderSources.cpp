#include "platform/dshow/camcorders/CamcorderSources.h"

#include "platform/dshow/DshowLog.h"
#include "platform/dshow/camcorders/CamcorderTypes.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>
#include <fstream>
#include <iterator>

namespace {
constexpr std::size_t kTsChunk = kTsPacket * 32;
// Signal codes of the transport's input-signal parameter.
constexpr long kSignal525_60 = 5038;
constexpr long kSignal625_50 = 5040;

bool readWhole(const std::string& path, std::vector<std::uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !out.empty();
}
} // namespace

RecordingInfo probeRecording(const std::string& path)
{
    RecordingInfo info;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return info;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            const AVStream* st = fmt->streams[i];
            const AVCodecParameters* par = st->codecpar;
            if (par->codec_type == AVMEDIA_TYPE_VIDEO && info.width == 0) {
                info.width = par->width;
                info.height = par->height;
                const AVRational r = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
                info.frameRate = r.den ? av_q2d(r) : 0;
            } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && info.audioRate == 0) {
                info.audioRate = par->sample_rate;
                info.audioChannels = par->ch_layout.nb_channels;
            }
        }
        info.durationSec = fmt->duration > 0 ? double(fmt->duration) / AV_TIME_BASE : 0;
        info.ok = info.width > 0;
    }
    avformat_close_input(&fmt);
    return info;
}

// ---- DV camcorder ----

DvCamcorderFilter::DvCamcorderFilter(const std::string& path, Output output) : CaptureFilter(GUID_NULL)
{
    const RecordingInfo info = probeRecording(path);
    if (!info.ok || !readWhole(path, m_data))
        return;
    m_pal = info.height == 576;
    m_frameBytes = m_pal ? 144000 : 120000;
    m_frames = m_data.size() / m_frameBytes;
    m_frameTime = m_pal ? 400000 : 333667;
    if (m_frames == 0)
        return;
    CaptureFormat cap;
    if (output == Output::Interleaved) {
        DVINFO dv;
        std::memset(&dv, 0, sizeof dv);
        dv.dwDVVAuxSrc = m_pal ? kDvVAux50Hz : 0;
        const int rate = info.audioRate;
        dv.dwDVAAuxSrc = std::uint32_t(rate == 32000 ? 2 : rate == 44100 ? 1 : 0) << 27;
        AM_MEDIA_TYPE& mt = cap.type.get();
        mt.majortype = MEDIATYPE_Interleaved;
        mt.subtype = MEDIASUBTYPE_dvsd;
        mt.bFixedSizeSamples = 1;
        mt.lSampleSize = std::uint32_t(m_frameBytes);
        mt.formattype = FORMAT_DvInfo;
        mt.cbFormat = sizeof dv;
        mt.pbFormat = static_cast<std::uint8_t*>(CoTaskMemAlloc(sizeof dv));
        std::memcpy(mt.pbFormat, &dv, sizeof dv);
    } else {
        makeVideoInfoType(cap.type.get(), MEDIASUBTYPE_dvsd, 720, m_pal ? 576 : 480, 24, m_frameTime);
        cap.type->lSampleSize = std::uint32_t(m_frameBytes);
    }
    cap.minInterval = cap.maxInterval = m_frameTime;
    setCapabilities({cap});
    m_ok = true;
}

DvCamcorderFilter::~DvCamcorderFilter() { Stop(); }

void DvCamcorderFilter::outputTypes(const Pin&, std::vector<MediaType>& out) const
{
    for (const auto& cap : capabilities())
        out.push_back(cap.type);
}

HRESULT DvCamcorderFilter::GetCapability(long capability, long* value, double*)
{
    if (!value)
        return E_POINTER;
    if (capability != ED_DEVCAP_DEVICE_TYPE)
        return E_NOTIMPL;
    *value = ED_DEVTYPE_VCR;
    return S_OK;
}

HRESULT DvCamcorderFilter::get_Mode(long* mode)
{
    if (!mode)
        return E_POINTER;
    *mode = m_mode;
    return S_OK;
}

HRESULT DvCamcorderFilter::put_Mode(long mode)
{
    m_mode = mode;
    return S_OK;
}

HRESULT DvCamcorderFilter::GetTransportBasicParameters(long param, long* value, std::string*)
{
    if (!value)
        return E_POINTER;
    if (param != ED_TRANSBASIC_INPUT_SIGNAL)
        return E_NOTIMPL;
    *value = m_pal ? kSignal625_50 : kSignal525_60;
    return S_OK;
}

bool DvCamcorderFilter::openStream(const AM_MEDIA_TYPE&)
{
    m_sent = 0;
    m_start = std::chrono::steady_clock::now();
    return m_ok;
}

void DvCamcorderFilter::closeStream() {}

// The tape runs on the camcorder's own clock: frame n is due n frame times after the start, and
// a frame nobody took before the next one was due is gone. A thread that wakes late (a loaded
// machine) sends the frame of the moment with its own time, and the ones it slept through are
// counted as dropped.
CaptureFilter::Capture DvCamcorderFilter::captureFrame(MediaSample& sample, REFERENCE_TIME& time)
{
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    const auto due = m_start + Ticks(REFERENCE_TIME(m_sent) * m_frameTime);
    if (!sleepUntil(due))
        return Capture::None;
    const auto late = std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now() - due).count();
    if (late >= m_frameTime) {
        const std::uint64_t gone = std::uint64_t(late / m_frameTime);
        m_dropped += long(gone);
        m_sent += gone;
    }
    const std::size_t frame = std::size_t(m_sent % m_frames);
    std::uint8_t* dst = sample.reserve(m_frameBytes);
    std::memcpy(dst, m_data.data() + frame * m_frameBytes, m_frameBytes);
    sample.SetActualDataLength(long(m_frameBytes));
    time = REFERENCE_TIME(m_sent) * m_frameTime;
    ++m_sent;
    return Capture::Frame;
}

// ---- HDV camera ----

HdvCameraFilter::HdvCameraFilter(const std::string& path) : CaptureFilter(GUID_NULL)
{
    if (!readWhole(path, m_data))
        return;
    m_data.resize(m_data.size() / kTsPacket * kTsPacket);
    if (m_data.empty() || m_data[0] != 0x47)
        return;
    // The recording's own byte rate; a stream the container library cannot time (no
    // programs, no pictures) goes at a thousand packets a second.
    const RecordingInfo info = probeRecording(path);
    m_bytesPerSecond = info.durationSec > 0 ? double(m_data.size()) / info.durationSec : 1000.0 * kTsPacket;
    CaptureFormat cap;
    cap.type->majortype = MEDIATYPE_Stream;
    cap.type->subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
    cap.type->bFixedSizeSamples = 0;
    setCapabilities({cap});
    m_ok = true;
}

HdvCameraFilter::~HdvCameraFilter() { Stop(); }

void HdvCameraFilter::outputTypes(const Pin&, std::vector<MediaType>& out) const
{
    for (const auto& cap : capabilities())
        out.push_back(cap.type);
}

bool HdvCameraFilter::openStream(const AM_MEDIA_TYPE&)
{
    m_pos = 0;
    m_sent = 0;
    m_start = std::chrono::steady_clock::now();
    return m_ok;
}

void HdvCameraFilter::closeStream() {}

CaptureFilter::Capture HdvCameraFilter::captureFrame(MediaSample& sample, REFERENCE_TIME& time)
{
    const double at = double(m_sent) / m_bytesPerSecond;
    const auto due = m_start + std::chrono::microseconds(std::int64_t(at * 1e6));
    if (!sleepUntil(due))
        return Capture::None;
    const std::size_t n = std::min(kTsChunk, m_data.size() - m_pos);
    std::uint8_t* dst = sample.reserve(n);
    std::memcpy(dst, m_data.data() + m_pos, n);
    sample.SetActualDataLength(long(n));
    time = REFERENCE_TIME(at * 1e7);
    m_pos = (m_pos + n) % m_data.size();
    m_sent += n;
    return Capture::Frame;
}

DeviceEntry dvCamcorderEntry(const std::string& devicePath, const std::string& name, const std::string& file,
                             DvCamcorderFilter::Output output)
{
    DeviceEntry e;
    e.category = CLSID_VideoInputDeviceCategory;
    e.friendlyName = name;
    e.devicePath = devicePath;
    e.description = "DV camcorder";
    e.create = [file, output]() -> std::shared_ptr<Filter> {
        auto f = std::make_shared<DvCamcorderFilter>(file, output);
        if (!f->ok()) {
            dshow::logf("DV camcorder: cannot replay \"%s\"", file.c_str());
            return nullptr;
        }
        return f;
    };
    return e;
}

DeviceEntry hdvCameraEntry(const std::string& devicePath, const std::string& name, const std::string& file)
{
    DeviceEntry e;
    e.category = CLSID_VideoInputDeviceCategory;
    e.friendlyName = name;
    e.devicePath = devicePath;
    e.description = "HDV camera";
    e.create = [file]() -> std::shared_ptr<Filter> {
        auto f = std::make_shared<HdvCameraFilter>(file);
        if (!f->ok()) {
            dshow::logf("HDV camera: cannot replay \"%s\"", file.c_str());
            return nullptr;
        }
        return f;
    };
    return e;
}
