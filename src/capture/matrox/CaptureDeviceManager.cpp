#include "capture/matrox/CaptureDeviceManager.h"

#include "capture/matrox/MatroxCaptureDevice.h"
#include "core/tables/StaticTables.h"

#include <cstring>
#include <set>

namespace mmedia {

namespace {

class TimerPoolRescan : public IRescanTimer {
public:
    TimerPoolRescan() : m_pool(&TimerPoolRescan::invoke) {}
    void schedule(void (*job)(void*), void* argument, win32::DueTime due) override
    {
        m_job = job;
        m_argument = argument;
        m_pool.schedule(this, due);
    }
    void cancelAll() override { m_pool.cancelAll(); }

private:
    static void invoke(void* self)
    {
        auto* t = static_cast<TimerPoolRescan*>(self);
        t->m_job(t->m_argument);
    }
    void (*m_job)(void*) = nullptr;
    void* m_argument = nullptr;
    win32::CTimerTaskPool m_pool;
};

std::uint32_t readWord(const SMvHardwareProfileInfo& p, std::size_t offset)
{
    std::uint32_t v;
    std::memcpy(&v, p.bytes + offset, sizeof v);
    return v;
}

std::string profileName(const SMvHardwareProfileInfo& p)
{
    std::string name;
    for (std::size_t i = 0; i < 256 && 16 + i * 2 + 1 < sizeof p.bytes; ++i) {
        std::uint16_t unit;
        std::memcpy(&unit, p.bytes + 16 + i * 2, sizeof unit);
        if (unit == 0)
            break;
        name += char(unit & 0xFF);
    }
    return name;
}

} // namespace

bool isCaptureProfileKind(std::uint32_t kind)
{
    switch (kind) {
    case 5: case 6: case 9: case 10: case 12:
    case 16: case 17: case 18: case 19: case 20: case 21:
    case 24: case 25: case 26: case 27: case 28: case 29: case 30:
    case 32: case 33: case 35:
        return true;
    default:
        return false;
    }
}

CCaptureDeviceManager::CCaptureDeviceManager(IObserver* observer, Seams seams)
    : m_observer(observer), m_now(std::move(seams.now)), m_timer(seams.timer)
{
    if (!m_now)
        m_now = &win32::currentTimeViaTimer;
    if (!m_timer) {
        m_ownTimer = std::make_unique<TimerPoolRescan>();
        m_timer = m_ownTimer.get();
    }
    Rescan();
}

CCaptureDeviceManager::~CCaptureDeviceManager()
{
    m_timer->cancelAll();
    m_ownTimer.reset();
    m_devices.clear();
}

void CCaptureDeviceManager::rescanJob(void* self) { static_cast<CCaptureDeviceManager*>(self)->Rescan(); }

void CCaptureDeviceManager::Rescan()
{
    try {
        scanOnce();
    } catch (...) { // catch-all: rescan
    }
    try {
        m_timer->schedule(&rescanJob, this, m_now() + kRescanInterval);
    } catch (...) { // catch-all: rescan
    }
}

void CCaptureDeviceManager::scanOnce()
{
    std::map<std::string, matrox::Ref<ICaptureDevice>> candidates = m_devices;
    auto factory = matrox::CreateEngineFactory();
    std::vector<SMvHardwareProfileInfo> profiles;
    matrox::EnumHardwareProfiles(factory.get(), profiles);

    struct NewBoard {
        matrox::Ref<IMvFlexEngine> engine;
        std::string name, id;
    };
    std::vector<NewBoard> arrived;
    SMvResolutionInfo ntsc;
    std::memcpy(&ntsc, &tables::kMatroxVideoModes[0].standard, sizeof ntsc);
    for (const auto& profile : profiles) {
        const std::uint32_t kind = readWord(profile, 8);
        if (!isCaptureProfileKind(kind))
            continue;
        auto engine = matrox::CreateEngine(factory.get(), kind, readWord(profile, 12), ntsc);
        const std::string profile_ = profileName(profile);
        const char* board = matrox::BoardName(readWord(profile, 540));
        std::string name = std::string("Matrox ") + (board ? board : profile_);
        std::string id = "matrox://" + profile_ + "/";
        auto info = matrox::GetHwInfo(engine.get());
        matrox::AppendHwInfoParam(info.get(), id);
        if (candidates.erase(id))
            continue;
        arrived.push_back({std::move(engine), std::move(name), std::move(id)});
    }
    for (auto& [id, device] : candidates) {
        m_devices.erase(id);
        try {
            m_observer->OnDeviceRemoved(device.get());
        } catch (...) { // catch-all: rescan
        }
    }
    for (auto& board : arrived) {
        auto device = matrox::Ref<ICaptureDevice>::adopt(
            new CMatroxCaptureDevice(board.engine.get(), board.name, board.id));
        m_devices[board.id] = device;
        try {
            m_observer->OnDeviceArrived(device.get());
        } catch (...) { // catch-all: rescan
        }
    }
}

} // namespace mmedia
