#include "capture/cards/AjaDevice.h"

#include "capture/CaptureEnvironment.h"
#include "capture/DShowMediaType.h"
#include "capture/ParseError.h"
#include "capture/cards/CardCommon.h"
#include "core/text/XmlChunk.h"
#include "platform/dshow/cards/CardInterfaces.h"

#include <mutex>

namespace {

struct AjaFormat {
    int code;
    const char* name;
    int width, height, ticksPerFrame, ticksPerSecond;
};

constexpr AjaFormat kFormats[] = {
    {1, "1080i_5000", 1920, 1080, 1000, 25000},      {2, "1080i_5994", 1920, 1080, 1001, 30000},
    {3, "1080i_6000", 1920, 1080, 1000, 30000},      {4, "720p_5994", 1280, 720, 1001, 60000},
    {5, "720p_6000", 1280, 720, 1000, 60000},        {6, "1080psf_2398", 1920, 1080, 1001, 24000},
    {7, "1080psf_2400", 1920, 1080, 1000, 24000},    {8, "1080p_2997", 1920, 1080, 1001, 30000},
    {9, "1080p_3000", 1920, 1080, 1000, 30000},      {10, "1080p_2500", 1920, 1080, 1000, 25000},
    {11, "1080p_2398", 1920, 1080, 1001, 24000},     {12, "1080p_2400", 1920, 1080, 1000, 24000},
    {13, "1080p_2K_2398", 1920, 1080, 1001, 24000},  {14, "1080p_2K_2400", 1920, 1080, 1000, 24000},
    {15, "1080psf_2K_2398", 1920, 1080, 1001, 24000}, {16, "1080psf_2K_2400", 1920, 1080, 1000, 24000},
    {17, "720p_5000", 1280, 720, 1000, 50000},       {18, "1080p_5000", 1920, 1080, 1000, 50000},
    {19, "1080p_5994", 1920, 1080, 1001, 60000},     {20, "1080p_6000", 1920, 1080, 1000, 60000},
    {21, "720p_2398", 1280, 720, 1001, 24000},       {22, "720p_2500", 1280, 720, 1000, 25000},
    {23, "1080p_5000_A", 1920, 1080, 1000, 50000},   {24, "1080p_5994_A", 1920, 1080, 1001, 60000},
    {25, "1080p_6000_A", 1920, 1080, 1000, 60000},   {26, "1080p_2K_2500", 1920, 1080, 1000, 25000},
    {27, "1080psf_2K_2500", 1920, 1080, 1000, 25000}, {32, "525_5994", 720, 480, 1001, 60000},
    {33, "625_5000", 720, 576, 1000, 50000},         {34, "525_2398", 720, 480, 1001, 24000},
    {35, "525_2400", 720, 480, 1000, 24000},         {64, "2K_1498", 720, 480, 1000, 30000},
    {65, "2K_1500", 720, 480, 1000, 30000},          {66, "2K_2398", 720, 480, 1000, 30000},
    {67, "2K_2400", 720, 480, 1000, 30000},          {68, "2K_2500", 720, 480, 1000, 30000},
};

const AjaFormat* formatOf(int code)
{
    for (const auto& f : kFormats)
        if (f.code == code)
            return &f;
    return nullptr;
}

// The interlaced signals: the three 1080i formats and the standard-definition ones (525 and
// 625 lines are fields on the wire).
bool isInterlacedCode(int code) { return (code >= 1 && code <= 3) || (code >= 32 && code <= 35); }

constexpr int kAjaVideoInputCount = 5;
constexpr int kAjaAudioInputCount = 3;

bool hasControl(const std::shared_ptr<Filter>& filter)
{
    return cards::queryCardInterface<IAjaControl>(filter, "QueryInterface:IAjaControl") != nullptr;
}

} // namespace

const char* ajaVideoFormatName(int code)
{
    const AjaFormat* f = formatOf(code);
    return f ? f->name : "UNKNOWN";
}

AjaMediaType::AjaMediaType(int formatCode) : m_code(formatCode)
{
    m_name = ajaVideoFormatName(formatCode);
    // A code the card does not define is taken as NTSC.
    const AjaFormat* f = formatOf(formatCode);
    m_width = f ? f->width : 720;
    m_height = f ? f->height : 480;
    m_ticksPerFrame = f ? f->ticksPerFrame : 1000;
    m_ticksPerSecond = f ? f->ticksPerSecond : 30000;
    m_interlaced = isInterlacedCode(formatCode);
}

AjaDevice::AjaDevice(std::shared_ptr<Filter> captureFilter, std::string friendlyName, std::string devicePath)
    : ListedCardConfigurator(std::move(friendlyName), std::move(devicePath)), m_filter(std::move(captureFilter))
{
    m_videoInputs = {{0, "SDI", VideoSdi},
                     {1, "ANALOG", VideoComposite},
                     {2, "SDI2", VideoOpticalSdi},
                     {3, "HDMI", VideoHdmi},
                     {4, "DUALLINK", VideoComponent}};
    m_audioInputs = {{0, "EMBEDDED", AudioEmbedded}, {1, "AES", AudioAesEbu}, {2, "ANALOG", AudioAnalog}};
    Init();
}

AjaDevice::~AjaDevice() = default;

std::shared_ptr<IAjaControl> AjaDevice::control() const
{
    return cards::queryCardInterface<IAjaControl>(m_filter, "QueryInterface:IAjaControl");
}

void AjaDevice::Init()
{
    if (m_initialised)
        return;
    m_audioSource = 0;
    auto ctl = control();
    if (!ctl)
        return;
    std::uint16_t source = 0;
    if (FAILED(ctl->GetVideoSource(&source)))
        captureLog("Error AjaDevice::Init GetVideoSource");
    else if (source < kAjaVideoInputCount)
        m_videoSource = source;
    else
        captureLog("AjaDevice::Init: the card reports video source %d, which is no input", int(source));
    std::uint16_t format = 0;
    if (FAILED(ctl->GetSourceVideoFormat(&format))) {
        captureLog("Error AjaDevice::Init GetSourceVideoFormat");
        return;
    }
    m_videoFormat = format;
    m_initialised = true;
}

bool AjaDevice::ActivateVideoInput(std::int64_t id)
{
    if (id < 0 || id >= kAjaVideoInputCount)
        return false;
    m_videoSource = int(id);
    return true;
}

std::int64_t AjaDevice::GetActiveVideoInput()
{
    Init();
    return m_videoSource;
}

bool AjaDevice::ActivateAudioInput(std::int64_t id)
{
    if (id < 0 || id >= kAjaAudioInputCount)
        return false;
    m_audioSource = int(id);
    return true;
}

void AjaDevice::GetVideoInputMediaTypes(std::int64_t, std::vector<MediaTypePtr>& out)
{
    out.clear();
    for (int code = 1; code <= 35; ++code)
        if (code <= 27 || code >= 32)
            out.push_back(std::make_shared<AjaMediaType>(code));
}

bool AjaDevice::SetMediaType(MediaTypePtr type)
{
    auto aja = std::dynamic_pointer_cast<AjaMediaType>(type);
    if (!aja)
        return false;
    m_videoFormat = aja->formatCode();
    return SetOptions();
}

MediaTypePtr AjaDevice::GetCurrentMediaType()
{
    Init();
    return std::make_shared<AjaMediaType>(m_videoFormat);
}

bool AjaDevice::SetOptions()
{
    auto ctl = control();
    if (!ctl)
        return true;
    std::uint16_t board = 0;
    if (FAILED(ctl->GetBoardNumber(&board))) {
        captureLog("Error AjaDevice::SetOptions GetBoardNumber");
        board = 0;
    }
    if (FAILED(ctl->SetBoardNumber(board)))
        captureLog("Error AjaDevice::SetOptions SetBoardNumber(%d)", int(board));
    if (FAILED(ctl->SetVideoSource(std::uint16_t(m_videoSource)))) {
        captureLog("Error AjaDevice::SetOptions SetVideoSource(%d)", m_videoSource);
        return false;
    }
    if (FAILED(ctl->SetReferenceSource(NTV2_REFERENCE_INPUT1))) {
        captureLog("Error AjaDevice::SetOptions SetReferenceSource(NTV2_REFERENCE_INPUT1)");
        return false;
    }
    if (FAILED(ctl->SetFourCC(AJAFCC_YUY2))) {
        captureLog("Error AjaDevice::SetOptions SetFourCC(AJAFCC_YUY2)");
        return false;
    }
    if (FAILED(ctl->SetAudioSource(std::uint16_t(m_audioSource)))) {
        captureLog("Error AjaDevice::SetOptions SetAudioSource(%d)", m_audioSource);
        return false;
    }
    if (FAILED(ctl->SetVideoFormat(std::uint16_t(m_videoFormat)))) {
        captureLog("Error AjaDevice::SetOptions SetVideoFormat(%d)", m_videoFormat);
        return false;
    }
    return true;
}

HRESULT AjaDevice::GetDroppedFrameCount(std::uint32_t& count)
{
    auto ctl = control();
    return ctl ? ctl->GetDroppedCount(&count) : E_FAIL;
}

std::string AjaDevice::SaveConfig()
{
    if (!m_initialised || !control())
        return {};
    std::string chunk = "AjaDeviceConfig";
    appendChunkField(chunk, "InputIndex", std::to_string(m_videoSource));
    appendChunkField(chunk, "AudioInputIndex", std::to_string(m_audioSource));
    appendChunkField(chunk, "VideoFormat", std::to_string(m_videoFormat));
    return chunk;
}

bool AjaDevice::LoadConfig(const char* data, int length)
{
    std::map<std::string, std::string> fields;
    if (!parseNamedChunk(data, length, "AjaDeviceConfig", fields))
        return false;
    int input = 0, audio = 0, format = 0;
    try {
        input = cards::parseSignedNumber(cards::chunkField(fields, "InputIndex"));
        audio = cards::parseSignedNumber(cards::chunkField(fields, "AudioInputIndex"));
        format = cards::parseSignedNumber(cards::chunkField(fields, "VideoFormat"));
    } catch (const base::CParseError& e) {
        captureLog("AjaDevice::LoadConfig: %s", e.what());
        return false;
    }
    // The indices name inputs of the tables and the format goes to the card as 16 bits: any
    // other value is a damaged text, refused as a whole.
    if (input < 0 || input >= kAjaVideoInputCount || audio < 0 || audio >= kAjaAudioInputCount || format < 0 ||
        format > 0xFFFF) {
        captureLog("AjaDevice::LoadConfig: values out of range (%d, %d, %d)", input, audio, format);
        return false;
    }
    m_videoSource = input;
    m_audioSource = audio;
    m_videoFormat = format;
    m_initialised = true;
    return true;
}

bool registerAjaFilter(const std::shared_ptr<Filter>& filter)
{
    if (!hasControl(filter))
        return false;
    cards::CardDeviceList<AjaDevice>::instance().ofFilter(filter);
    return true;
}

std::shared_ptr<AjaDevice> findAjaDeviceByPath(const std::string& devicePath)
{
    return cards::CardDeviceList<AjaDevice>::instance().byPath(devicePath, hasControl);
}

std::shared_ptr<AjaDevice> ajaDeviceOfFilter(const std::shared_ptr<Filter>& filter)
{
    return hasControl(filter) ? cards::CardDeviceList<AjaDevice>::instance().ofFilter(filter) : nullptr;
}

void addAjaListUser() { cards::CardDeviceList<AjaDevice>::instance().addUser(); }
void releaseAjaListUser() { cards::CardDeviceList<AjaDevice>::instance().releaseUser(); }
