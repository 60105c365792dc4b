#include "platform/dshow/cards/SimulatedCards.h"

#include "platform/dshow/DeviceEnumerator.h"
#include "platform/dshow/FaultInjection.h"

#include <algorithm>
#include <cstring>

namespace simcards {

const GUID CLSID_AjaCapture{0x5E1C7A20, 0x2B3D, 0x4C8E, {0x9A, 0x51, 0x70, 0x13, 0xE2, 0x44, 0x0C, 0x21}};
const GUID CLSID_DeckLinkVideoCapture{0x5E1C7A20, 0x2B3D, 0x4C8E, {0x9A, 0x51, 0x70, 0x13, 0xE2, 0x44, 0x0C, 0x22}};
const GUID CLSID_DeckLinkAudioCapture{0x5E1C7A20, 0x2B3D, 0x4C8E, {0x9A, 0x51, 0x70, 0x13, 0xE2, 0x44, 0x0C, 0x23}};
const GUID CLSID_OspreyCapture{0x5E1C7A20, 0x2B3D, 0x4C8E, {0x9A, 0x51, 0x70, 0x13, 0xE2, 0x44, 0x0C, 0x24}};
const GUID CLSID_OspreyAudioCapture{0x5E1C7A20, 0x2B3D, 0x4C8E, {0x9A, 0x51, 0x70, 0x13, 0xE2, 0x44, 0x0C, 0x25}};

namespace {

CaptureFormat yuy2(int w, int h, REFERENCE_TIME interval)
{
    CaptureFormat f;
    makeVideoInfoType(f.type.get(), MEDIASUBTYPE_YUY2, w, h, 16, interval);
    f.minInterval = f.maxInterval = interval;
    return f;
}

// A control call as the board sees it: recorded, then answered with the injected failure of
// its step or S_OK.
template <class Board> HRESULT answerCall(Board& board, const char* step, std::string call)
{
    board.calls.push_back(std::move(call));
    return dshow::injectedFault(step);
}

std::string num(long v) { return std::to_string(v); }

class AjaCaptureFilter : public TestPatternFilter, public IAjaControl {
public:
    explicit AjaCaptureFilter(std::shared_ptr<AjaBoard> board)
        : TestPatternFilter(CLSID_AjaCapture, nullptr, ajaFormats()), m_board(std::move(board))
    {
        addSound({2, 48000});
    }

    HRESULT SetBoardNumber(std::uint16_t v) override { return set("SetBoardNumber", v, m_board->boardNumber); }
    HRESULT GetBoardNumber(std::uint16_t* v) override { return get("GetBoardNumber", v, m_board->boardNumber); }
    HRESULT SetVideoFormat(std::uint16_t v) override { return set("SetVideoFormat", v, m_board->videoFormat); }
    HRESULT SetReferenceSource(std::uint16_t v) override { return set("SetReferenceSource", v, m_board->reference); }
    HRESULT SetVideoSource(std::uint16_t v) override { return set("SetVideoSource", v, m_board->videoSource); }
    HRESULT GetVideoSource(std::uint16_t* v) override { return get("GetVideoSource", v, m_board->videoSource); }
    HRESULT GetSourceVideoFormat(std::uint16_t* v) override
    {
        return get("GetSourceVideoFormat", v, m_board->signalFormat);
    }
    HRESULT SetFourCC(std::uint16_t v) override { return set("SetFourCC", v, m_board->fourcc); }
    HRESULT SetAudioSource(std::uint16_t v) override { return set("SetAudioSource", v, m_board->audioSource); }
    // The card streams the format it was set to.
    void outputTypes(const Pin& pin, std::vector<MediaType>& out) const override
    {
        if (isSoundPin(pin))
            return TestPatternFilter::outputTypes(pin, out);
        int w = 0, h = 0;
        REFERENCE_TIME interval = 0;
        {
            std::lock_guard<std::mutex> lock(m_board->mutex);
            if (!ajaSignalOf(m_board->videoFormat, w, h, interval))
                return TestPatternFilter::outputTypes(pin, out);
        }
        for (const auto& cap : capabilities()) {
            const BITMAPINFOHEADER* bih = bitmapHeaderOf(cap.type.get());
            if (bih && bih->biWidth == w && std::abs(bih->biHeight) == h && cap.minInterval == interval) {
                out.push_back(cap.type);
                return;
            }
        }
        TestPatternFilter::outputTypes(pin, out);
    }
    HRESULT GetDroppedCount(std::uint32_t* count) override
    {
        if (!count)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_board->mutex);
        const HRESULT hr = answerCall(*m_board, "AjaControl::GetDroppedCount", "GetDroppedCount");
        if (SUCCEEDED(hr))
            *count = m_board->dropped + std::uint32_t(m_dropped.load());
        return hr;
    }

private:
    HRESULT set(const char* method, std::uint16_t value, std::uint16_t& field)
    {
        std::lock_guard<std::mutex> lock(m_board->mutex);
        const HRESULT hr = answerCall(*m_board, (std::string("AjaControl::") + method).c_str(),
                                   std::string(method) + "(" + num(value) + ")");
        if (SUCCEEDED(hr))
            field = value;
        return hr;
    }
    HRESULT get(const char* method, std::uint16_t* out, const std::uint16_t& field)
    {
        if (!out)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_board->mutex);
        const HRESULT hr = answerCall(*m_board, (std::string("AjaControl::") + method).c_str(), method);
        if (SUCCEEDED(hr))
            *out = field;
        return hr;
    }
    std::shared_ptr<AjaBoard> m_board;
};

class DeckLinkVideoFilter : public TestPatternFilter, public IDeckLinkFilterControl {
public:
    explicit DeckLinkVideoFilter(std::shared_ptr<DeckLinkBoard> board)
        : TestPatternFilter(CLSID_DeckLinkVideoCapture, nullptr, deckLinkFormats()), m_board(std::move(board))
    {
    }
    HRESULT SetVideoInput(bool digital, bool analog, int reserved) override
    {
        std::lock_guard<std::mutex> lock(m_board->mutex);
        const HRESULT hr = answerCall(*m_board, "DeckLinkControl::SetVideoInput",
                                   "SetVideoInput(" + num(digital) + "," + num(analog) + "," + num(reserved) + ")");
        if (SUCCEEDED(hr)) {
            m_board->digital = digital;
            m_board->analog = analog;
        }
        return hr;
    }
    HRESULT SetAudioInput(int) override { return E_NOTIMPL; }

    // The pin's format belongs to the card: every filter of the card sees the last one set.
    HRESULT SetFormat(const AM_MEDIA_TYPE* mt) override
    {
        const HRESULT hr = TestPatternFilter::SetFormat(mt);
        if (SUCCEEDED(hr)) {
            std::lock_guard<std::mutex> lock(m_board->mutex);
            m_board->format = MediaType(*mt);
        }
        return hr;
    }
    HRESULT GetFormat(AM_MEDIA_TYPE** mt) override
    {
        {
            std::lock_guard<std::mutex> lock(m_board->mutex);
            if (mt && m_board->format->majortype != GUID_NULL && !firstPin(PINDIR_OUTPUT)->isConnected()) {
                if (const HRESULT fault = dshow::injectedFault("StreamConfig::GetFormat"); FAILED(fault))
                    return fault;
                *mt = CreateMediaType(&m_board->format.get());
                return *mt ? S_OK : E_OUTOFMEMORY;
            }
        }
        return TestPatternFilter::GetFormat(mt);
    }
    void outputTypes(const Pin& pin, std::vector<MediaType>& out) const override
    {
        {
            std::lock_guard<std::mutex> lock(m_board->mutex);
            if (m_board->format->majortype != GUID_NULL) {
                out.push_back(m_board->format);
                return;
            }
        }
        TestPatternFilter::outputTypes(pin, out);
    }

private:
    std::shared_ptr<DeckLinkBoard> m_board;
};

class DeckLinkAudioFilter : public CardAudioFilter, public IDeckLinkFilterControl {
public:
    explicit DeckLinkAudioFilter(std::shared_ptr<DeckLinkBoard> board)
        : CardAudioFilter(CLSID_DeckLinkAudioCapture, 2), m_board(std::move(board))
    {
    }
    HRESULT SetVideoInput(bool, bool, int) override { return E_NOTIMPL; }
    HRESULT SetAudioInput(int input) override
    {
        std::lock_guard<std::mutex> lock(m_board->mutex);
        const HRESULT hr = answerCall(*m_board, "DeckLinkControl::SetAudioInput", "SetAudioInput(" + num(input) + ")");
        if (SUCCEEDED(hr))
            m_board->audioInput = input;
        return hr;
    }

private:
    std::shared_ptr<DeckLinkBoard> m_board;
};

void fillHeader(KSPROPERTY& p, const GUID& set, std::uint32_t id, std::uint32_t flags)
{
    p.Set = set;
    p.Id = id;
    p.Flags = flags;
}

class OspreyVideoFilter : public TestPatternFilter,
                          public IOspreyRouting,
                          public IOspreyPictureFormat,
                          public IOspreyDevice,
                          public IAMAnalogVideoDecoder {
public:
    explicit OspreyVideoFilter(std::shared_ptr<OspreyBoard> board)
        : TestPatternFilter(CLSID_OspreyCapture, nullptr, ospreyFormats()), m_board(std::move(board))
    {
    }

    HRESULT GetCapabilities(OspreyCrossbarCapsBlock* b) override
    {
        return b ? request(*b, "OspreyRouting::GetCapabilities", "GetCapabilities", IOspreyRouting::iid, 0,
                           [&] {
                               b->numberOfInputs = std::uint32_t(m_board->connectors.size());
                               b->numberOfOutputs = 1;
                               return S_OK;
                           })
                 : E_POINTER;
    }
    HRESULT GetPinInfo(OspreyPinInfoBlock* b) override
    {
        return b ? request(*b, "OspreyRouting::GetPinInfo", "GetPinInfo(" + num(long(b->index)) + ")",
                           IOspreyRouting::iid, 1,
                           [&] {
                               if (b->direction != 1 || b->index >= m_board->connectors.size())
                                   return E_INVALIDARG;
                               b->pinType = std::uint32_t(m_board->connectors[b->index]);
                               return S_OK;
                           })
                 : E_POINTER;
    }
    HRESULT GetRoute(OspreyRouteBlock* b) override
    {
        return b ? request(*b, "OspreyRouting::GetRoute", "GetRoute", IOspreyRouting::iid, 2,
                           [&] {
                               b->inputIndex = m_board->route;
                               return S_OK;
                           })
                 : E_POINTER;
    }
    HRESULT SetRoute(OspreyRouteBlock* b) override
    {
        return b ? request(*b, "OspreyRouting::SetRoute",
                           "SetRoute(" + num(long(b->inputIndex)) + "," + num(long(b->outputIndex)) + ")",
                           IOspreyRouting::iid, 2,
                           [&] {
                               if (b->inputIndex >= m_board->connectors.size() || b->outputIndex != 0)
                                   return E_INVALIDARG;
                               m_board->route = b->inputIndex;
                               return S_OK;
                           })
                 : E_POINTER;
    }
    HRESULT GetPictureFormat(OspreyPictureFormatBlock* b) override
    {
        return b ? request(*b, "OspreyPictureFormat::GetPictureFormat", "GetPictureFormat", IOspreyPictureFormat::iid,
                           0,
                           [&] {
                               b->pictureFormat = m_board->pictureFormat;
                               return S_OK;
                           })
                 : E_POINTER;
    }
    HRESULT SetPictureFormat(OspreyPictureFormatBlock* b) override
    {
        return b ? request(*b, "OspreyPictureFormat::SetPictureFormat",
                           "SetPictureFormat(" + num(long(b->pictureFormat)) + ")", IOspreyPictureFormat::iid, 0,
                           [&] {
                               m_board->pictureFormat = b->pictureFormat;
                               return S_OK;
                           })
                 : E_POINTER;
    }
    HRESULT GetControl(OspreyControlBlock* b) override
    {
        return b ? request(*b, "OspreyDevice::GetControl", "GetControl", IOspreyDevice::iid, 0,
                           [&] {
                               b->control = m_board->control;
                               return S_OK;
                           })
                 : E_POINTER;
    }
    HRESULT SetControl(OspreyControlBlock* b) override
    {
        return b ? request(*b, "OspreyDevice::SetControl", "SetControl(" + num(long(b->control)) + ")",
                           IOspreyDevice::iid, 0,
                           [&] {
                               m_board->control = b->control;
                               return S_OK;
                           })
                 : E_POINTER;
    }
    HRESULT GetInformation(OspreyInfoBlock* b) override
    {
        return b ? request(*b, "OspreyDevice::GetInformation", "GetInformation", IOspreyDevice::iid, 1,
                           [&] {
                               const std::size_t n = std::min(m_board->name.size(), kOspreyNameChars - 1);
                               std::memcpy(b->name, m_board->name.data(), n * sizeof(char16_t));
                               b->name[n] = 0;
                               return S_OK;
                           })
                 : E_POINTER;
    }
    HRESULT get_TVFormat(long* format) override
    {
        if (!format)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_board->mutex);
        const HRESULT hr = answerCall(*m_board, "AnalogVideoDecoder::get_TVFormat", "get_TVFormat");
        if (SUCCEEDED(hr))
            *format = m_board->tvFormat;
        return hr;
    }
    HRESULT put_TVFormat(long format) override
    {
        std::lock_guard<std::mutex> lock(m_board->mutex);
        HRESULT hr = answerCall(*m_board, "AnalogVideoDecoder::put_TVFormat", "put_TVFormat(" + num(format) + ")");
        // One standard bit at a time, as the decoder takes it.
        if (SUCCEEDED(hr) && (format <= 0 || (format & (format - 1)) != 0))
            hr = E_INVALIDARG;
        if (SUCCEEDED(hr))
            m_board->tvFormat = format;
        return hr;
    }

private:
    // One driver request on a block: recorded, the header filled as the driver does, and
    // `answer` run (under the board's lock) when the step is not made to fail.
    template <class Block, class Answer>
    HRESULT request(Block& block, const char* step, std::string call, const GUID& set, std::uint32_t id, Answer answer)
    {
        std::lock_guard<std::mutex> lock(m_board->mutex);
        const HRESULT hr = answerCall(*m_board, step, std::move(call));
        fillHeader(block.property, set, id, KSPROPERTY_TYPE_GET);
        return SUCCEEDED(hr) ? answer() : hr;
    }
    std::shared_ptr<OspreyBoard> m_board;
};

class OspreyAudioDriver : public KsObjectHandle {
public:
    explicit OspreyAudioDriver(bool avStream) : m_avStream(avStream) {}
    HRESULT deviceControl(std::uint32_t ioctl, const void* in, std::uint32_t inLength, void* out,
                          std::uint32_t outLength, std::uint32_t* returned) override
    {
        if (const HRESULT fault = dshow::injectedFault("KsObject::DeviceControl"); FAILED(fault))
            return fault;
        if (returned)
            *returned = 0;
        if (ioctl != IOCTL_KS_PROPERTY || !in || inLength < sizeof(KSPROPERTY))
            return E_INVALIDARG;
        KSPROPERTY p;
        std::memcpy(&p, in, sizeof p);
        if (!m_avStream || p.Set != KSPROPSETID_OspreyAudio || p.Id != 0)
            return E_NOTIMPL;
        if (p.Flags != KSPROPERTY_TYPE_GET || !out || outLength < 4)
            return E_INVALIDARG;
        const std::uint32_t value = 1;
        std::memcpy(out, &value, 4);
        if (returned)
            *returned = 4;
        return S_OK;
    }

private:
    bool m_avStream;
};

class OspreyAudioFilter : public CardAudioFilter, public IKsObject {
public:
    explicit OspreyAudioFilter(bool avStream) : CardAudioFilter(CLSID_OspreyAudioCapture, 2), m_driver(avStream) {}
    KsHandle KsGetObjectHandle() override { return &m_driver; }

private:
    OspreyAudioDriver m_driver;
};

std::string cardPath(const char* device, int index, const std::string& function)
{
    return std::string("\\\\?\\pci#") + device + "#card" + std::to_string(index) + "#" + function;
}

DeviceEntry entry(const GUID& category, std::string name, std::string path, std::function<std::shared_ptr<Filter>()> make)
{
    DeviceEntry e;
    e.category = category;
    e.friendlyName = std::move(name);
    e.devicePath = std::move(path);
    e.description = "simulated capture card";
    e.create = std::move(make);
    return e;
}

} // namespace

bool ajaSignalOf(int code, int& width, int& height, REFERENCE_TIME& interval)
{
    // Frame interval in 100 ns of the rate families: 23.98, 24, 25, 29.97, 30, 50, 59.94, 60.
    constexpr REFERENCE_TIME r2398 = 417083, r24 = 416667, r25 = 400000, r2997 = 333667, r30 = 333333,
                             r50 = 200000, r5994 = 166833, r60 = 166667;
    struct Row {
        int code, width, height;
        REFERENCE_TIME interval;
    };
    static constexpr Row rows[] = {
        {1, 1920, 1080, r25},   {2, 1920, 1080, r2997}, {3, 1920, 1080, r30},   {4, 1280, 720, r5994},
        {5, 1280, 720, r60},    {6, 1920, 1080, r2398}, {7, 1920, 1080, r24},   {8, 1920, 1080, r2997},
        {9, 1920, 1080, r30},   {10, 1920, 1080, r25},  {11, 1920, 1080, r2398}, {12, 1920, 1080, r24},
        {13, 1920, 1080, r2398}, {14, 1920, 1080, r24}, {15, 1920, 1080, r2398}, {16, 1920, 1080, r24},
        {17, 1280, 720, r50},   {18, 1920, 1080, r50},  {19, 1920, 1080, r5994}, {20, 1920, 1080, r60},
        {21, 1280, 720, r2398}, {22, 1280, 720, r25},   {23, 1920, 1080, r50},  {24, 1920, 1080, r5994},
        {25, 1920, 1080, r60},  {26, 1920, 1080, r25},  {27, 1920, 1080, r25},  {32, 720, 480, r5994},
        {33, 720, 576, r50},    {34, 720, 480, r2398},  {35, 720, 480, r24},
    };
    for (const Row& row : rows)
        if (row.code == code) {
            width = row.width;
            height = row.height;
            interval = row.interval;
            return true;
        }
    return false;
}

std::vector<CaptureFormat> ajaFormats()
{
    std::vector<CaptureFormat> f;
    for (REFERENCE_TIME i : {400000, 333667, 333333, 417083, 416667, 200000, 166833, 166667})
        f.push_back(yuy2(1920, 1080, i));
    for (REFERENCE_TIME i : {166833, 166667, 200000, 417083, 400000})
        f.push_back(yuy2(1280, 720, i));
    for (REFERENCE_TIME i : {166833, 417083, 416667, 333333})
        f.push_back(yuy2(720, 480, i));
    f.push_back(yuy2(720, 576, 200000));
    return f;
}

std::vector<CaptureFormat> deckLinkFormats()
{
    std::vector<CaptureFormat> f;
    f.push_back(yuy2(720, 486, 333667));
    f.push_back(yuy2(720, 486, 417083));
    f.push_back(yuy2(720, 576, 400000));
    f.push_back(yuy2(1280, 720, 166833));
    f.push_back(yuy2(1280, 720, 200000));
    for (REFERENCE_TIME i : {400000, 333667, 417083, 200000})
        f.push_back(yuy2(1920, 1080, i));
    return f;
}

std::vector<CaptureFormat> ospreyFormats()
{
    return {yuy2(640, 480, 333667), yuy2(720, 480, 333667), yuy2(768, 576, 400000), yuy2(720, 576, 400000)};
}

CardAudioFilter::CardAudioFilter(const GUID& classId, int channels) : ToneAudioSource(classId, {{channels, 48000}})
{
}

Card<AjaBoard> plugAjaCard(int index, const std::string& friendlyName)
{
    Card<AjaBoard> card{std::make_shared<AjaBoard>(), {}};
    card.board->boardNumber = std::uint16_t(index);
    card.paths.videoPath = cardPath("ven_aja&dev_capture", index, "video");
    auto board = card.board;
    DeviceRegistry::instance().plug(entry(CLSID_VideoInputDeviceCategory,
                                          friendlyName.empty() ? "AJA Capture " + std::to_string(index) : friendlyName,
                                          card.paths.videoPath,
                                          [board] { return std::make_shared<AjaCaptureFilter>(board); }));
    return card;
}

Card<DeckLinkBoard> plugDeckLinkCard(int index, const std::string& friendlyName, bool withAudio)
{
    Card<DeckLinkBoard> card{std::make_shared<DeckLinkBoard>(), {}};
    const std::string name = friendlyName.empty() ? "DeckLink Capture " + std::to_string(index) : friendlyName;
    card.paths.videoPath = cardPath("ven_decklink&dev_capture", index, "video");
    auto board = card.board;
    DeviceRegistry::instance().plug(entry(CLSID_VideoInputDeviceCategory, name + " Video", card.paths.videoPath,
                                          [board] { return std::make_shared<DeckLinkVideoFilter>(board); }));
    if (withAudio) {
        card.paths.audioPaths.push_back(cardPath("ven_decklink&dev_capture", index, "audio"));
        DeviceRegistry::instance().plug(entry(CLSID_AudioInputDeviceCategory, name + " Audio",
                                              card.paths.audioPaths.back(),
                                              [board] { return std::make_shared<DeckLinkAudioFilter>(board); }));
    }
    return card;
}

Card<OspreyBoard> plugOspreyCard(int index, const std::string& friendlyName,
                                 std::vector<PhysicalConnectorType> connectors, std::vector<OspreyAudioSpec> audio,
                                 const std::u16string& name)
{
    Card<OspreyBoard> card{std::make_shared<OspreyBoard>(), {}};
    card.board->connectors = std::move(connectors);
    card.board->name = name.empty() ? std::u16string(friendlyName.begin(), friendlyName.end()) : name;
    card.paths.videoPath = cardPath("ven_osprey&dev_capture", index, "video");
    auto board = card.board;
    DeviceRegistry::instance().plug(entry(CLSID_VideoInputDeviceCategory, friendlyName, card.paths.videoPath,
                                          [board] { return std::make_shared<OspreyVideoFilter>(board); }));
    for (std::size_t j = 0; j < audio.size(); ++j) {
        card.paths.audioPaths.push_back(cardPath("ven_osprey&dev_capture", index, "audio" + std::to_string(j)));
        const bool avStream = audio[j].avStream;
        DeviceRegistry::instance().plug(entry(KSCATEGORY_CAPTURE, audio[j].friendlyName, card.paths.audioPaths.back(),
                                              [avStream] { return std::make_shared<OspreyAudioFilter>(avStream); }));
    }
    return card;
}

void unplugCard(const PluggedCard& card)
{
    for (const auto& path : card.audioPaths)
        DeviceRegistry::instance().unplug(path);
    DeviceRegistry::instance().unplug(card.videoPath);
}

} // namespace simcards

HRESULT KsSynchronousDeviceControl(KsHandle handle, std::uint32_t ioctl, const void* in, std::uint32_t inLength,
                                   void* out, std::uint32_t outLength, std::uint32_t* returned)
{
    if (!handle)
        return E_POINTER;
    return handle->deviceControl(ioctl, in, inLength, out, outLength, returned);
}
