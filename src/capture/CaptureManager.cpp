#include "capture/CaptureManager.h"

#include "capture/CaptureEnvironment.h"
#include "capture/h264pro/BlackMagicH264DeviceEnumerator.h"
#include "core/Commands.h"

using Lock = std::lock_guard<std::recursive_mutex>;

void fillCardDeviceInfo(CaptureDeviceInfo& out, const std::shared_ptr<CaptureDevBase>& device)
{
    out.name = device->GetName();
    out.secondName.clear();
    out.description = device->GetName();
    out.deviceId = device->GetDeviceId();
    out.cardFlag = true;
    out.typeText = capture_type::CaptureCard;
    out.secondFlag = true;
    out.audioPresent = true;
}

CardDeviceList::CardDeviceList() : m_h264(std::make_unique<BlackMagicH264DeviceEnumerator>()) {}
CardDeviceList::~CardDeviceList() = default;

void CardDeviceList::GetDevices(std::vector<std::shared_ptr<CaptureDevBase>>& out) const
{
    out.clear();
    m_deckLink.GetDevices(out);
    m_h264->GetDevices(out);
    m_matrox.GetDevices(out);
    out.insert(out.end(), m_extra.begin(), m_extra.end());
}

CaptureManager::CaptureManager() = default;
CaptureManager::~CaptureManager() = default;

void CaptureManager::EnumerateDevices(CaptureDeviceInfoList& out)
{
    Lock lock(m_lock);
    std::vector<std::shared_ptr<CaptureDevBase>> cards;
    m_cards.GetDevices(cards);
    out.assign(cards.size(), {});
    for (std::size_t i = 0; i < cards.size(); ++i)
        fillCardDeviceInfo(out[i], cards[i]);
    m_dshow.RefreshDeviceList();
    const auto& list = m_dshow.deviceList();
    out.insert(out.end(), list.begin(), list.end());
}

bool CaptureManager::SelectDevice(const std::string& id)
{
    Lock lock(m_lock);
    std::vector<std::shared_ptr<CaptureDevBase>> cards;
    m_cards.GetDevices(cards);
    for (auto& card : cards) {
        if (card->GetDeviceId() != id)
            continue;
        if (m_card && m_card != card)
            m_card->Stop();
        m_card = card;
        return true;
    }
    if (m_card) {
        m_card->Stop();
        m_card.reset();
    }
    return m_dshow.SelectDevice(id);
}

bool CaptureManager::GetDeviceInfo(CaptureDeviceInfo& out)
{
    Lock lock(m_lock);
    if (m_card) {
        fillCardDeviceInfo(out, m_card);
        return true;
    }
    return m_dshow.GetDeviceInfo(out);
}

std::string CaptureManager::SaveDeviceConfig()
{
    Lock lock(m_lock);
    return m_card ? m_card->SaveConfig() : m_dshow.SaveConfig();
}

bool CaptureManager::LoadDeviceConfig(const char* data, int length)
{
    Lock lock(m_lock);
    return m_card ? m_card->LoadConfig(data, length) : m_dshow.LoadConfig(data, length);
}

void CaptureManager::GetMediaTypes(std::vector<MediaTypePtr>& out)
{
    Lock lock(m_lock);
    if (m_card) {
        out.clear();
        m_card->GetVideoInputMediaTypes(m_card->GetActiveVideoInput(), out);
    } else {
        m_dshow.GetMediaTypes(out);
    }
}

MediaTypePtr CaptureManager::GetCurrentMediaType()
{
    Lock lock(m_lock);
    return m_card ? m_card->GetCurrentMediaType() : m_dshow.GetCurrentMediaType();
}

bool CaptureManager::SetMediaType(MediaTypePtr type)
{
    Lock lock(m_lock);
    if (m_card)
        return m_card->SetMediaType(type);
    m_dshow.SetMediaType(type);
    return true;
}

void CaptureManager::GetResolution(int& width, int& height)
{
    Lock lock(m_lock);
    if (!m_card)
        return m_dshow.GetResolution(width, height);
    MediaTypePtr t = m_card->GetCurrentMediaType();
    width = t ? t->GetWidth() : 0;
    height = t ? t->GetHeight() : 0;
}

void CaptureManager::GetFrameRate(int& ticksPerFrame, int& ticksPerSecond)
{
    Lock lock(m_lock);
    if (!m_card)
        return m_dshow.GetFrameRate(ticksPerFrame, ticksPerSecond);
    if (MediaTypePtr t = m_card->GetCurrentMediaType()) {
        t->GetFrameDuration(ticksPerFrame, ticksPerSecond);
        return;
    }
    ticksPerFrame = 1000;
    ticksPerSecond = 30000;
}

namespace {
// The index of the type nearest to the size (the earliest on a tie), preferring types of at least
// 15 frames a second and among those the size's own shape.
int nearestSize(const std::vector<MediaTypePtr>& types, int width, int height)
{
    int any = -1, fast = -1, aspect = -1;
    std::int64_t dAny = 0, dFast = 0, dAspect = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        const MediaTypeBase& t = *types[i];
        const std::int64_t dh = std::int64_t(t.GetHeight()) - height, dw = std::int64_t(t.GetWidth()) - width;
        const std::int64_t d = dh * dh + dw * dw;
        if (any < 0 || d < dAny)
            any = int(i), dAny = d;
        int tpf = 0, tps = 0;
        t.GetFrameDuration(tpf, tps);
        if (tps / 15 < tpf)
            continue;
        if (fast < 0 || d < dFast)
            fast = int(i), dFast = d;
        if (std::int64_t(t.GetWidth()) * height == std::int64_t(t.GetHeight()) * width && (aspect < 0 || d < dAspect))
            aspect = int(i), dAspect = d;
    }
    return aspect >= 0 ? aspect : fast >= 0 ? fast : any;
}
} // namespace

int CaptureManager::bestMediaType(const std::vector<MediaTypePtr>& types, int width, int height, double fps)
{
    if (types.empty())
        return -1;
    if (width == 0 || height == 0)
        return 0;
    const int sized = nearestSize(types, width, height);
    if (fps <= 0.0)
        return sized;
    // Among the variants of that size, in any format: the wanted rate, else the nearest above it,
    // else the fastest below it; the earliest on a tie.
    const int w = types[std::size_t(sized)]->GetWidth(), h = types[std::size_t(sized)]->GetHeight();
    int above = -1, below = -1;
    double rateAbove = 0.0, rateBelow = 0.0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        const MediaTypeBase& t = *types[i];
        if (t.GetWidth() != w || t.GetHeight() != h)
            continue;
        const double rate = frameRateOf(t);
        if (isFrameRate(rate, fps) || rate > fps) {
            // A rate that counts as the wanted one beats any faster one.
            const double key = isFrameRate(rate, fps) ? fps : rate;
            if (above < 0 || key < rateAbove)
                above = int(i), rateAbove = key;
        } else if (below < 0 || rate > rateBelow) {
            below = int(i), rateBelow = rate;
        }
    }
    return above >= 0 ? above : below >= 0 ? below : sized;
}

void CaptureManager::SelectBestMediaType(int width, int height, double fps)
{
    std::vector<MediaTypePtr> types;
    m_dshow.GetMediaTypes(types);
    const int best = bestMediaType(types, width, height, fps);
    if (best >= 0)
        m_dshow.SetMediaType(types[std::size_t(best)]);
}

void CaptureManager::SetRequestedFormat(int width, int height, double fps)
{
    Lock lock(m_lock);
    if (!m_card)
        SelectBestMediaType(width, height, fps);
}

void CaptureManager::SetDeinterlace(bool on)
{
    Lock lock(m_lock);
    if (!m_card)
        m_dshow.SetDeinterlace(on);
}

bool CaptureManager::IsInterlaced()
{
    Lock lock(m_lock);
    if (!m_card)
        return m_dshow.IsInterlaced();
    MediaTypePtr t = m_card->GetCurrentMediaType();
    return t && t->IsInterlaced();
}

bool CaptureManager::HasAudioInput()
{
    Lock lock(m_lock);
    return m_card ? m_card->GetActiveAudioInput() >= 0 : m_dshow.HasAudioInput();
}

void CaptureManager::EnableAudio()
{
    Lock lock(m_lock);
    if (m_card)
        m_card->SetAudioEnabled(true);
    else
        m_dshow.EnableAudio();
}

void CaptureManager::DisableAudio()
{
    Lock lock(m_lock);
    if (m_card)
        m_card->SetAudioEnabled(false);
    else
        m_dshow.DisableAudio();
}

void CaptureManager::SetVideoCallbackTarget(CommandTarget* target, int sourceId)
{
    Lock lock(m_lock);
    if (m_card)
        m_card->SetVideoCallbackTarget(target, sourceId);
    else
        m_dshow.SetVideoCallbackTarget(target, sourceId);
}

void CaptureManager::SetAudioCallbackTarget(CommandTarget* target, int sourceId)
{
    Lock lock(m_lock);
    if (m_card)
        m_card->SetAudioCallbackTarget(target, sourceId);
    else
        m_dshow.SetAudioCallbackTarget(target, sourceId);
}

void CaptureManager::SetAudioVolume(int volume, bool mute)
{
    Lock lock(m_lock);
    if (m_card)
        m_card->SetAudioVolume(volume, mute);
    else
        m_dshow.SetAudioVolume(volume, mute);
}

void CaptureManager::SetAudioMono(bool mono)
{
    Lock lock(m_lock);
    if (!m_card)
        m_dshow.SetAudioMono(mono);
}

void CaptureManager::SetAudioChannelPair(int left, int right)
{
    Lock lock(m_lock);
    if (m_card)
        m_card->SetAudioChannelPair(left, right);
    else
        m_dshow.SetAudioChannelPair(left, right);
}

void CaptureManager::GetAudioChannelPair(int& left, int& right)
{
    Lock lock(m_lock);
    if (m_card)
        m_card->GetAudioChannelPair(left, right);
    else
        m_dshow.GetAudioChannelPair(left, right);
}

void CaptureManager::SetCardAudioRenderMode(bool on)
{
    Lock lock(m_lock);
    if (!m_card)
        m_dshow.SetCardAudioRenderMode(on);
}

bool CaptureManager::GetDroppedFrameCounts(int& dropped, int& notDropped)
{
    Lock lock(m_lock);
    if (m_card) {
        dropped = notDropped = 0;
        return true;
    }
    return m_dshow.GetDroppedFrameCounts(dropped, notDropped);
}

void CaptureManager::SetDropFirstFrames(int n)
{
    Lock lock(m_lock);
    m_framesToDrop = n;
}

void CaptureManager::StartMonitoring()
{
    Lock lock(m_lock);
    if (!m_card) {
        m_dshow.StartMonitoring(m_framesToDrop, false);
        return;
    }
    m_card->SetVideoFramesToDrop(m_framesToDrop);
    if (!m_card->Start()) {
        captureLog("StartMonitoring BroadcastErrorNotifyCmd");
        capture_env::post(new BroadcastErrorNotifyCmd(BroadcastError::CameraOpen));
        captureLog("StartMonitoring BroadcastErrorNotifyCmd 2");
    }
}

void CaptureManager::StopMonitoring()
{
    Lock lock(m_lock);
    if (m_card)
        m_card->Stop();
    else
        m_dshow.StopMonitoring();
}

bool CaptureManager::IsRunning()
{
    Lock lock(m_lock);
    return m_card ? m_card->IsStarted() : m_dshow.IsRunning();
}

bool CaptureManager::IsDeviceAvailable()
{
    Lock lock(m_lock);
    if (m_card)
        return m_card->GetCurrentMediaType() != nullptr;
    std::vector<MediaTypePtr> types;
    m_dshow.GetMediaTypes(types);
    return !types.empty();
}

std::shared_ptr<CaptureDevConfiguratorBase> CaptureManager::GetConfigurator()
{
    Lock lock(m_lock);
    return m_card ? std::static_pointer_cast<CaptureDevConfiguratorBase>(m_card) : m_dshow.GetConfigurator();
}
