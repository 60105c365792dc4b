#include "capture/cards/OspreyDevice.h"

#include "capture/CaptureEnvironment.h"
#include "capture/ChunkText.h"
#include "capture/DShowMediaType.h"
#include "capture/ParseError.h"
#include "capture/cards/CardCommon.h"
#include "core/text/XmlChunk.h"
#include "os/SystemHelpers.h"
#include "platform/dshow/cards/CardInterfaces.h"

#include <cstring>
#include <mutex>

namespace {

constexpr NamedValue kStandards[] = {
    {"NTSC", 0x1},          {"NTSC-443", 0x4},  {"NTSC-JP", 0x2},   {"PAL-60", 0x800},   {"PAL-B", 0x10},
    {"PAL-D", 0x20},        {"PAL-G", 0x40},    {"PAL-H", 0x80},    {"PAL-I", 0x100},    {"PAL-M", 0x200},
    {"PAL-N", 0x400},       {"PAL-N-Combo", 0x100000}, {"SECAM-B", 0x1000}, {"SECAM-D", 0x2000}, {"SECAM-G", 0x4000},
    {"SECAM-H", 0x8000},    {"SECAM-K", 0x10000}, {"SECAM-K1", 0x20000}, {"SECAM-L", 0x40000}, {"SECAM-L1", 0x80000},
};
constexpr NamedValue kAspects[] = {{"16:9", 2}, {"CCIR-601", 1}, {"SqPx", 0}};

constexpr int k625LineStandards = 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x400 | 0x1000 | 0x2000 | 0x4000 | 0x8000 |
                                  0x10000 | 0x20000 | 0x40000 | 0x80000 | 0x100000;

struct AudioWord {
    const char* word;
    const char* name;
    int kind;
};
constexpr AudioWord kAudioWords[] = {
    {"aesebu", "AES/EBU", AudioAesEbu},    {"balanced", "Analog XLR", AudioAnalogXlr}, {"dv1394", "DV (1394)", AudioDv},
    {"opt", "Optical S/PDIF", AudioOpticalSpdif}, {"rca", "S/PDIF", AudioSpdif},     {"sdi-1/2", "SDI 1/2", AudioSdi},
    {"sdi-3/4", "SDI 3/4", AudioSdi},      {"unbalanced", "Analog", AudioAnalog},
};

struct OspreyCache {
    std::recursive_mutex mutex;
    int users = 0;
    std::shared_ptr<OspreyDeviceEnum> cards;
    std::shared_ptr<OspreyAudioDeviceEnum> audio;
    std::vector<std::shared_ptr<OspreyDevice>> devices;
};
OspreyCache& cache()
{
    static OspreyCache c;
    return c;
}

} // namespace

int analogStandardFromName(const char* text)
{
    return lookupNamedValue(kStandards, int(std::size(kStandards)), text ? text : "", 0x1);
}

int pixelAspectFromName(const char* text)
{
    return lookupNamedValue(kAspects, int(std::size(kAspects)), text ? text : "", 0);
}

OspreyMediaType::OspreyMediaType(int videoStandard, int aspectMode) : m_standard(videoStandard), m_aspect(aspectMode)
{
    const bool lines625 = (videoStandard & k625LineStandards) != 0 && (videoStandard & (videoStandard - 1)) == 0;
    const int mode = aspectMode & 3;
    static const char* const suffixes[] = {" SqPx", " CCIR-601", " 16:9", " 16:9"};
    m_name = std::string(analogStandardName(videoStandard)) + suffixes[mode];
    static const int widths625[] = {768, 720, 1024, 1024};
    static const int widths525[] = {640, 720, 852, 852};
    m_width = lines625 ? widths625[mode] : widths525[mode];
    m_height = lines625 ? 576 : 480;
    m_ticksPerFrame = lines625 ? 1000 : 1001;
    m_ticksPerSecond = lines625 ? 25000 : 30000;
}

CaptureInputInfo makeOspreyAudioInput(const std::string& name, std::int64_t id)
{
    std::string display = "Audio";
    int kind = AudioOther;
    const std::size_t first = name.find(' ');
    if (first != std::string::npos) {
        const std::size_t second = name.find(' ', first + 1);
        const std::string word = name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        for (const auto& w : kAudioWords)
            if (word == w.word) {
                display = w.name;
                kind = w.kind;
            }
        if (second != std::string::npos)
            display += " #" + name.substr(second);
    }
    return CaptureInputInfo(id, display, kind);
}

OspreyDevice::OspreyDevice(std::shared_ptr<OspreyCaptureDevice> card,
                           std::vector<std::shared_ptr<OspreyAudioDevice>> audioDevices)
    : m_card(std::move(card)), m_audioDevices(std::move(audioDevices))
{
    buildInputs();
}

void OspreyDevice::buildInputs()
{
    if (!m_card || !m_card->hasRouting())
        return;
    m_videoInputs.clear();
    captureLog("Supported video input connections:");
    std::uint32_t count = 0;
    if (!m_card->GetInputCount(count))
        return;
    unsigned composite = 0, svideo = 0, sdi = 0, dv = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t type = 0;
        if (!m_card->GetInputType(i, type))
            continue;
        std::string name;
        int kind = 0;
        unsigned* counter = nullptr;
        switch (type) {
        case PhysConn_Video_Composite: name = "Composite #"; kind = VideoComposite; counter = &composite; break;
        case PhysConn_Video_SVideo: name = "S-Video #"; kind = VideoSVideo; counter = &svideo; break;
        case PhysConn_Video_SerialDigital: name = "SDI #"; kind = VideoSdi; counter = &sdi; break;
        case PhysConn_Video_1394: name = "DV (1394) #"; kind = VideoDv; counter = &dv; break;
        default: continue;
        }
        appendUnsigned(name, ++*counter, 1);
        m_videoInputs.emplace_back(std::int64_t(i), name, kind);
        captureLog(" \"%s\"", name.c_str());
    }
    captureLog("Supported audio input connections:");
    m_audioInputs.clear();
    for (std::size_t j = 0; j < m_audioDevices.size(); ++j) {
        m_audioInputs.push_back(makeOspreyAudioInput(m_audioDevices[j]->GetName(), std::int64_t(j)));
        captureLog(" \"%s\"", m_audioInputs.back().name.c_str());
    }
    m_selectedAudio = m_audioInputs.empty() ? -1 : 0;
}

std::string OspreyDevice::GetName()
{
    char16_t buffer[256];
    if (!m_card || !m_card->GetDeviceName(buffer))
        return {};
    std::wstring wide;
    for (const char16_t* p = buffer; *p; ++p)
        wide += wchar_t(*p);
    return os::wideToAnsi(wide);
}

bool OspreyDevice::ActivateVideoInput(std::int64_t id)
{
    const bool ok = m_card && m_card->RouteInput(std::uint32_t(id));
    if (ok)
        captureLog("Osprey: video input #%d is activated", int(id));
    else
        captureLog("Osprey: ActivateVideoInput() failed, input index %d", int(id));
    return ok;
}

std::int64_t OspreyDevice::GetActiveVideoInput()
{
    std::uint32_t index = 0;
    if (!m_card || !m_card->GetCurrentInput(index)) {
        captureLog("Osprey: GetActiveVideoInput() failed");
        return -1;
    }
    return std::int64_t(index);
}

bool OspreyDevice::ActivateAudioInput(std::int64_t id)
{
    if (id < 0 || id >= std::int64_t(m_audioInputs.size()))
        return false;
    m_selectedAudio = int(id);
    captureLog("Osprey: audio input #%d selected", m_selectedAudio);
    return true;
}

std::int64_t OspreyDevice::GetActiveAudioInput()
{
    return m_selectedAudio >= 0 && std::size_t(m_selectedAudio) < m_audioInputs.size() ? m_selectedAudio : -1;
}

std::shared_ptr<Filter> OspreyDevice::GetAudioCaptureFilter()
{
    if (m_selectedAudio < 0 || std::size_t(m_selectedAudio) >= m_audioDevices.size())
        return nullptr;
    return m_audioDevices[std::size_t(m_selectedAudio)]->GetFilter();
}

void OspreyDevice::GetVideoInputMediaTypes(std::int64_t, std::vector<MediaTypePtr>& out)
{
    out.clear();
    for (int standard : {0x1, 0x2, 0x10, 0x200, 0x400, 0x1000})
        for (int mode : {0, 2})
            out.push_back(std::make_shared<OspreyMediaType>(standard, mode));
}

bool OspreyDevice::SetMediaType(MediaTypePtr type)
{
    auto osprey = std::dynamic_pointer_cast<OspreyMediaType>(type);
    if (!m_card || !osprey)
        return false;
    // Every step runs; the result tells whether the card took them all.
    const bool standard = m_card->SetVideoStandard(osprey->videoStandard());
    const bool aspect = m_card->SetAspectMode(std::uint32_t(osprey->aspectMode()));
    const bool bits24 = m_card->ClearControlBits24To25();
    const bool bit18 = m_card->ClearControlBit18();
    if (!(standard && aspect && bits24 && bit18))
        captureLog("Osprey: SetMediaType(\"%s\") failed (standard %d, aspect %d, control bits %d %d)",
                   osprey->GetName().c_str(), int(standard), int(aspect), int(bits24), int(bit18));
    return standard && aspect && bits24 && bit18;
}

MediaTypePtr OspreyDevice::GetCurrentMediaType()
{
    long standard = 0;
    std::uint32_t mode = 0;
    if (!m_card || !m_card->GetVideoStandard(standard) || !m_card->GetAspectMode(mode))
        return nullptr;
    return std::make_shared<OspreyMediaType>(int(standard), int(mode));
}

std::string OspreyDevice::SaveConfig()
{
    std::uint32_t input = 0, mode = 0;
    long standard = 0;
    if (!m_card || !m_card->GetCurrentInput(input) || !m_card->GetVideoStandard(standard) ||
        !m_card->GetAspectMode(mode))
        return {};
    std::string chunk = "OspreyDeviceConfig";
    std::string v;
    appendUnsigned(v, input, 1);
    appendChunkField(chunk, "InputIndex", v);
    v.clear();
    cards::appendSigned(v, m_selectedAudio, 1);
    appendChunkField(chunk, "AudioInputIndex", v);
    appendChunkField(chunk, "VideoStd", analogStandardName(int(standard)));
    appendChunkField(chunk, "AspectRatio", pixelAspectName(mode));
    return chunk;
}

bool OspreyDevice::LoadConfig(const char* data, int length)
{
    if (!m_card)
        return false;
    std::map<std::string, std::string> fields;
    if (!parseNamedChunk(data, length, "OspreyDeviceConfig", fields))
        return false;
    std::uint32_t input = 0;
    int audio = -1;
    try {
        const std::string& in = cards::chunkField(fields, "InputIndex");
        parseUnsignedDecimal(in.data(), in.data() + in.size(), input);
        audio = cards::parseSignedNumber(cards::chunkField(fields, "AudioInputIndex"));
    } catch (const base::CParseError& e) {
        captureLog("OspreyDevice::LoadConfig: %s", e.what());
        return false;
    }
    const int standard = analogStandardFromName(cards::chunkField(fields, "VideoStd").c_str());
    const int aspect = pixelAspectFromName(cards::chunkField(fields, "AspectRatio").c_str());
    ActivateVideoInput(std::int64_t(input));
    ActivateAudioInput(std::int64_t(audio));
    m_card->SetVideoStandard(standard);
    m_card->SetAspectMode(std::uint32_t(aspect));
    return true;
}

void enumerateOspreyDevices(std::vector<std::shared_ptr<OspreyDevice>>& devices)
{
    OspreyCache& c = cache();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    if (!c.cards)
        c.cards = std::make_shared<OspreyDeviceEnum>();
    if (!c.audio)
        c.audio = std::make_shared<OspreyAudioDeviceEnum>();
    devices.clear();
    if (c.devices.empty()) {
        std::vector<std::shared_ptr<OspreyCaptureDevice>> found;
        std::string name;
        for (int i = 0; i < c.cards->GetCount() && c.cards->GetName(i, name); ++i)
            found.push_back(c.cards->GetDevice(i));
        std::vector<std::shared_ptr<OspreyAudioDevice>> audio;
        for (int j = 0; j < c.audio->GetCount() && c.audio->GetName(j, name); ++j)
            audio.push_back(c.audio->GetDevice(j));
        auto namesACard = [&](const OspreyAudioDevice& a) {
            for (const auto& card : found)
                if (card && cards::sameCard(a.devicePath(), card->devicePath()))
                    return true;
            return false;
        };
        for (const auto& card : found) {
            std::vector<std::shared_ptr<OspreyAudioDevice>> own;
            for (const auto& a : audio)
                if (a && (!namesACard(*a) || (card && cards::sameCard(a->devicePath(), card->devicePath()))))
                    own.push_back(a);
            c.devices.push_back(std::make_shared<OspreyDevice>(card, std::move(own)));
        }
    }
    devices = c.devices;
}

void addOspreyCacheUser()
{
    OspreyCache& c = cache();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    ++c.users;
}

void releaseOspreyCacheUser()
{
    OspreyCache& c = cache();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    if (c.users > 0 && --c.users == 0) {
        c.devices.clear();
        c.cards.reset();
        c.audio.reset();
    }
}
