#include "ui/services/UpdateCommander.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "core/Packet.h"
#include "core/settings/QualityLevels.h"
#include "ui/services/ServiceCommands.h"

#include <QCoreApplication>
#include <QTimerEvent>

UpdateTimer::UpdateTimer(UpdateCommander& owner, bool startQtTimer) : m_owner(owner)
{
    if (startQtTimer)
        m_timerId = startTimer(kPeriodMs);
}

void UpdateTimer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId)
        tick();
}

void UpdateTimer::tick()
{
    if (m_ticks % kTicksPerCheck == 0 && !m_owner.onAir())
        m_owner.runCheck();
    ++m_ticks;
}

struct UpdateCommander::Handled : CommandList<Traced<StartBroadcastCmd, StopBroadcastCmd, StartUpdateCmd>> {};

UpdateCommander::UpdateCommander(CommandTarget* parent, Updater::Seams seams, bool startQtTimer)
    : CommandTarget(parent, "UpdateCommander", false), m_seams(std::move(seams)), m_startQtTimer(startQtTimer)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
}

UpdateCommander::~UpdateCommander()
{
    m_timer.reset();
    m_updater.reset();
}

void UpdateCommander::initialize()
{
    if (!m_seams.commandRoot)
        m_seams.commandRoot = root();
    service_commands::showInitializingProgress(m_seams.commandRoot,
                                               QCoreApplication::translate("UpdateCommander", "Initialize Updater"));
    m_updater = std::make_unique<Updater>(m_seams);
    CommandTarget::initialize();
}

void UpdateCommander::runCheck()
{
    if (!m_updater)
        return;
    m_updater->set_version(settings::kProgramVersion);
    m_updater->check_update();
}

void UpdateCommander::on(const StartBroadcastCmd&)
{
    log("UpdateCommander::onStartBroadcastCmd");
    m_onAir = true;
}

void UpdateCommander::on(const StopBroadcastCmd&)
{
    log("UpdateCommander::onStopBroadcastCmd");
    m_onAir = false;
}

void UpdateCommander::on(const StartUpdateCmd&)
{
    if (!m_timer)
        m_timer = std::make_unique<UpdateTimer>(*this, m_startQtTimer);
}

void UpdateCommander::ReceivePacket(Packet* packet, int)
{
    delete packet;
}
