#include "capture/DShowCaptureManager.h"
#include "os/Thread.h"

#include "capture/CaptureEnvironment.h"
#include "capture/DShowDevices.h"
#include "capture/DShowMediaType.h"
#include "capture/VideoDeviceNotifier.h"
#include "capture/cards/CardCommon.h"
#include "core/Log.h"
#include "os/Win32Exceptions.h"
#include "platform/dshow/DshowLog.h"

#include <algorithm>
#include <system_error>

#include <cmath>
#include <cstring>

DShowCaptureManager::DShowCaptureManager()
{
    // The filter graphs' own lines (a camera that refuses a format, a picture that does not
    // decode) belong in the program's log.
    dshow::setLogSink([](const char* text) { log(text); });
    std::memset(&m_format, 0, sizeof m_format);
    VideoDeviceNotifier::acquire();
    addCardListUser();
    ResetMediaType();
}

DShowCaptureManager::~DShowCaptureManager()
{
    // A start or stop thread still running uses this object: wait for it to end.
    if (m_worker.joinable())
        m_worker.join();
    VideoDeviceNotifier::release();
    m_current.reset();
    releaseCardListUser();
    FreeMediaType(m_format);
}

const CaptureDeviceInfo* DShowCaptureManager::selected() const
{
    return m_selected >= 0 && std::size_t(m_selected) < m_devices.size() ? &m_devices[std::size_t(m_selected)] : nullptr;
}

void DShowCaptureManager::RefreshDeviceList()
{
    if (m_seenVersion >= VideoDeviceNotifier::sharedVersion())
        return;
    const std::string path = selected() ? selected()->deviceId : std::string();
    m_devices = VideoDeviceNotifier::sharedList();
    m_seenVersion = VideoDeviceNotifier::sharedVersion();
    m_selected = -1;
    for (std::size_t i = 0; i < m_devices.size() && !path.empty(); ++i)
        if (m_devices[i].deviceId == path) {
            m_selected = int(i);
            break;
        }
    ResetMediaType();
    if (m_selected < 0 && !path.empty())
        StopMonitoring();
}

bool DShowCaptureManager::SelectDevice(const std::string& path)
{
    RefreshDeviceList();
    if (selected() && selected()->deviceId == path)
        return true;
    StopMonitoring();
    m_selected = -1;
    // Another camera's format means nothing to this one: a plain camera starts with none, and
    // gets the saved one or the one the caller asks for.
    FreeMediaType(m_format);
    std::memset(&m_format, 0, sizeof m_format);
    m_current.reset();
    for (std::size_t i = 0; i < m_devices.size(); ++i)
        if (m_devices[i].deviceId == path) {
            m_selected = int(i);
            ResetMediaType();
            return true;
        }
    ResetMediaType();
    return false;
}

bool DShowCaptureManager::GetDeviceInfo(CaptureDeviceInfo& out) const
{
    if (!selected())
        return false;
    out = *selected();
    return true;
}

std::shared_ptr<CaptureDevConfiguratorBase> DShowCaptureManager::GetConfigurator() const
{
    const CaptureDeviceInfo* d = selected();
    if (!d)
        return nullptr;
    if (auto c = findOspreyDevice(*d))
        return c;
    if (auto c = findAjaDevice(*d))
        return c;
    return findDeckLinkDevice(*d);
}

HRESULT DShowCaptureManager::GetMediaTypes(std::vector<MediaTypePtr>& out)
{
    out.clear();
    const CaptureDeviceInfo* d = selected();
    if (!d)
        return S_OK;
    const HRESULT hr = ::GetMediaTypes(out, *d);
    if (FAILED(hr))
        captureLog("GetMediaTypes: GetMediaTypes() failed with hr = %u", unsigned(hr));
    return hr;
}

void DShowCaptureManager::SetMediaType(MediaTypePtr type)
{
    const CaptureDeviceInfo* d = selected();
    if (!d) {
        m_current.reset();
        return;
    }
    if (auto configurator = GetConfigurator()) {
        configurator->SetMediaType(type);
        m_current = configurator->GetCurrentMediaType();
        return;
    }
    int signal = 0;
    if (IsDVCam(*d, &signal)) {
        if (auto dv = std::dynamic_pointer_cast<DVCamMediaType>(type)) {
            m_grab.setDvResolution(dv->dvResolution());
            m_current = std::make_shared<DVCamMediaType>(signal, dv->dvResolution());
        }
        return;
    }
    if (IsHDCam(*d)) {
        m_current.reset();
        return;
    }
    if (auto ds = std::dynamic_pointer_cast<DShowMediaType>(type)) {
        FreeMediaType(m_format);
        CopyMediaType(&m_format, &ds->mediaType());
        m_current = type;
    }
}

void DShowCaptureManager::ResetMediaType()
{
    const CaptureDeviceInfo* d = selected();
    if (!d) {
        m_current.reset();
        return;
    }
    if (auto configurator = GetConfigurator()) {
        m_current = configurator->GetCurrentMediaType();
        return;
    }
    int signal = 0;
    if (IsDVCam(*d, &signal)) {
        m_current = std::make_shared<DVCamMediaType>(signal, m_grab.dvResolution());
        return;
    }
    if (IsHDCam(*d))
        m_current.reset();
}

MediaTypePtr DShowCaptureManager::GetCurrentMediaType()
{
    const CaptureDeviceInfo* d = selected();
    if (!d)
        return nullptr;
    int signal = 0;
    if (d->typeText == capture_type::DvCam && IsDVCam(*d, &signal))
        m_current = std::make_shared<DVCamMediaType>(signal, m_grab.dvResolution());
    return m_current;
}

void DShowCaptureManager::GetResolution(int& width, int& height)
{
    MediaTypePtr t = m_current;
    width = t ? t->GetWidth() : 0;
    height = t ? t->GetHeight() : 0;
}

void DShowCaptureManager::GetFrameRate(int& ticksPerFrame, int& ticksPerSecond)
{
    if (MediaTypePtr t = m_current) {
        t->GetFrameDuration(ticksPerFrame, ticksPerSecond);
        return;
    }
    ticksPerFrame = 1000;
    ticksPerSecond = 30000;
}

std::string DShowCaptureManager::SaveConfig()
{
    const CaptureDeviceInfo* d = selected();
    if (!d)
        return {};
    if (auto configurator = GetConfigurator())
        return configurator->SaveConfig();
    if (d->typeText == capture_type::DvCam)
        return dvCamConfigToText(m_grab.dvResolution());
    if (d->typeText == capture_type::HdCam)
        return {};
    return mediaTypeToText(m_format);
}

bool DShowCaptureManager::LoadConfig(const char* text, int length)
{
    const CaptureDeviceInfo* d = selected();
    if (!d) {
        m_current.reset();
        return length == 0;
    }
    if (auto configurator = GetConfigurator()) {
        if (!configurator->LoadConfig(text, length)) {
            ResetMediaType();
            return false;
        }
        m_current = configurator->GetCurrentMediaType();
        return true;
    }
    int signal = 0;
    if (d->typeText == capture_type::DvCam && IsDVCam(*d, &signal)) {
        int resolution = DVRESOLUTION_FULL;
        if (!dvCamConfigFromText(resolution, text, length))
            return false;
        m_grab.setDvResolution(resolution);
        m_current = std::make_shared<DVCamMediaType>(signal, resolution);
        return true;
    }
    if (d->typeText == capture_type::HdCam) {
        m_current.reset();
        return length == 0;
    }
    if (!mediaTypeFromText(m_format, text, length))
        return false;
    m_current = std::make_shared<DShowMediaType>(m_format);
    return true;
}

bool DShowCaptureManager::finishWorker(int deadlineMs)
{
    if (!m_worker.joinable())
        return true;
    std::unique_lock<std::mutex> lock(m_workerMutex);
    if (!m_workerDone.wait_for(lock, std::chrono::milliseconds(deadlineMs), [this] { return m_workerFinished; }))
        return false;
    lock.unlock();
    m_worker.join();
    return true;
}

void DShowCaptureManager::runWorker(void (DShowCaptureManager::*body)(), const char* what)
{
    if (!finishWorker(m_waitDeadlineMs)) {
        captureLog("DShowCaptureManager::%s - the previous capture thread is still running", what);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_workerMutex);
        m_workerFinished = false;
    }
    try {
        m_worker = startReportedThread([this, body] {
            (this->*body)();
            std::lock_guard<std::mutex> lock(m_workerMutex);
            m_workerFinished = true;
            m_workerDone.notify_all();
        });
    } catch (const std::system_error& e) {
        std::lock_guard<std::mutex> lock(m_workerMutex);
        m_workerFinished = true;
        throw base::CErrnoException("_beginthreadex failed", e.code().value());
    }
    captureLog("DShowCaptureManager::%s - thread handle = %lx", what, (unsigned long)m_worker.native_handle());
    if (!finishWorker(m_waitDeadlineMs))
        captureLog("DShowCaptureManager::%s - thread did not finish within %d ms, going on without it", what,
                   m_waitDeadlineMs);
}

void DShowCaptureManager::StartMonitoring(int framesToDrop, bool probe)
{
    if (!selected()) {
        captureLog("StartMonitoring: no capture device");
        return;
    }
    if (m_monitoringStarted.load() != 0) {
        captureLog("StartMonitoring: monitoring is already started");
        return;
    }
    m_grab.SetAudioBranchEnabled(true);
    m_grab.setDeckLinkFramesToDrop(framesToDrop);
    m_grab.setProbe(probe);
    // The graph's own waits (an HD camera's program table) end before this caller stops
    // waiting for the start.
    m_grab.setStartBudgetMs(std::max(1000.0, m_waitDeadlineMs - 2000.0));
    captureLog("+++ Starting Capture [%s] [%s]", selected()->name.c_str(), selected()->deviceId.c_str());
    flushLog();
    runWorker(&DShowCaptureManager::monitoringThread, "StartMonitoring");
}

void DShowCaptureManager::monitoringThread()
{
    captureLog("Run StartMonitoring thread...");
    const CaptureDeviceInfo device = *selected();
    CaptureSettings& settings = capture_env::settings();
    settings.addCrashedCamera(device.deviceId, device.name);
    resolveCardMediaType(device);
    const HRESULT hr = m_grab.StartGrabbingWithPreview(device, &m_format);
    m_monitoringStarted.exchange(SUCCEEDED(hr) ? 1 : 0);
    // Only a failure is an error code to report.
    if (FAILED(hr))
        captureLog("StartMonitoring: Graph error code = 0x%08lx", (unsigned long)std::uint32_t(hr));
    captureLog("StartMonitoring: monitoring_started = %li", long(m_monitoringStarted.load()));
    settings.removeCrashedCamera(device.deviceId);
    captureLog("Exit StartMonitoring thread...");
}

unsigned DShowCaptureManager::StopMonitoringThread(void* manager)
{
    auto* self = static_cast<DShowCaptureManager*>(manager);
    self->m_grab.StopGrabbing();
    self->m_monitoringStarted.exchange(0);
    return 0;
}

void DShowCaptureManager::stopThread() { StopMonitoringThread(this); }

void DShowCaptureManager::StopMonitoring() { runWorker(&DShowCaptureManager::stopThread, "StopMonitoring"); }

bool DShowCaptureManager::HasAudioInput()
{
    if (!selected())
        return false;
    if (m_monitoringStarted.load() != 0)
        return m_grab.HasCardAudio();
    StartMonitoring(0, true);
    const bool result = m_grab.HasCardAudio();
    StopMonitoring();
    m_grab.setProbe(false);
    return result;
}

bool DShowCaptureManager::GetDroppedFrameCounts(int& dropped, int& notDropped)
{
    const CaptureDeviceInfo* d = selected();
    if (d && d->name == "VC-30HD") {
        dropped = notDropped = 0;
        return false;
    }
    return m_grab.GetDroppedFrameCounts(dropped, notDropped);
}

void DShowCaptureManager::ShowNoSignalImage(const NoSignalImage* image)
{
    if (m_monitoringStarted.load() != 0)
        m_grab.ShowNoSignalImage(image);
}

void DShowCaptureManager::resolveCardMediaType(const CaptureDeviceInfo& device)
{
    auto configurator = GetConfigurator();
    if (!configurator)
        return;
    configurator->SetMediaType(m_current);
    MediaTypePtr wanted = configurator->GetCurrentMediaType();
    std::vector<MediaTypePtr> list;
    if (!wanted || FAILED(GetDShowDeviceFormats(list, device)))
        return;
    int tpf = 0, tps = 0;
    wanted->GetFrameDuration(tpf, tps);
    const double rate = tpf ? double(tps) / tpf : 0.0;
    for (const auto& entry : list) {
        auto ds = std::dynamic_pointer_cast<DShowMediaType>(entry);
        if (!ds || ds->GetWidth() != wanted->GetWidth() || ds->GetHeight() != wanted->GetHeight())
            continue;
        int f = 0, s = 0;
        ds->GetFrameDuration(f, s);
        if (f && std::fabs(double(s) / f - rate) < 0.01) {
            FreeMediaType(m_format);
            CopyMediaType(&m_format, &ds->mediaType());
            return;
        }
    }
}
