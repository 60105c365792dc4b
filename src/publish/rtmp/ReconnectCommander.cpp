#include "publish/rtmp/ReconnectCommander.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Packet.h"
#include "core/Log.h"
#include "core/settings/QuorvanSettings.h"
#include "publish/rtmp/RtmpSettingsRoot.h"
#include "publish/rtmp/StudioText.h"

#include <QString>
#include <QTimerEvent>

QString ReconnectCommander::tr(const char* text)
{
    return studiotext::translate("ReconnectCommander", text);
}

namespace {
// At most one countdown exists in the process.
ReconnectTimer* g_timer = nullptr;
} // namespace

ReconnectTimer::ReconnectTimer(ReconnectCommander* owner, int periodMs) : m_owner(owner) { restart(periodMs); }

ReconnectTimer::~ReconnectTimer() { stopTimer(); }

void ReconnectTimer::stopTimer()
{
    if (m_timerId > 0)
        killTimer(m_timerId);
    m_timerId = 0;
}

void ReconnectTimer::restart(int periodMs)
{
    stopTimer();
    m_confirming = false;
    m_timerId = startTimer(periodMs);
    if (m_timerId == 0)
        m_timerId = -1; // no event loop here (tests): ticks are driven by hand
}

void ReconnectTimer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId)
        tick();
}

void ReconnectTimer::startConfirming()
{
    m_confirming = true;
    m_confirmTicks = 0;
}

void ReconnectTimer::tick()
{
    if (m_confirming) {
        // After the restart request: the broadcast start that accepts it deletes this timer.
        m_owner->checkRestartAccepted(++m_confirmTicks);
        return;
    }
    if (m_ticks < ReconnectCommander::kCountdownTicks) {
        m_owner->showCountdown(m_ticks);
        ++m_ticks;
        return;
    }
    m_ticks = 0;
    m_owner->showReconnecting();
}

struct ReconnectCommander::Handled
    : CommandList<Traced<StartBroadcastCmd, StopBroadcastCmd, ReconnectCmd, ResetReconnectCmd, GetReconnectCountCmd>> {};

ReconnectCommander::ReconnectCommander(CommandTarget* parent, settings::QuorvanSettings* settings)
    : CommandTarget(parent, "ReconnectCommander", false), m_settings(settings)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

ReconnectCommander::~ReconnectCommander() { deleteTimer(); }

ReconnectTimer* ReconnectCommander::countdownTimer() { return g_timer; }

void ReconnectCommander::deleteTimer()
{
    delete g_timer;
    g_timer = nullptr;
}

void ReconnectCommander::ReceivePacket(Packet* packet, int)
{
    delete packet; // no pins lead here
}

void ReconnectCommander::on(const StartBroadcastCmd&)
{
    settings::QuorvanSettings* root = m_settings ? m_settings : rtmpSettingsRoot();
    m_attemptLimit = root ? root->getGlobalSettings()->getReconnectCount() : 0;
    log("ReconnectCommander::onStartBroadcastCmd");
    m_waitingWindowShown = false;
    m_running = true;
    m_restartRequested = false;
    deleteTimer();
}

void ReconnectCommander::on(const StopBroadcastCmd&)
{
    log("ReconnectCommander::onStopBroadcastCmd");
    m_running = false;
    m_restartRequested = false;
    deleteTimer();
}

void ReconnectCommander::on(const ReconnectCmd&)
{
    int n;
    {
        MutexLocker lock(m_mutex);
        n = ++m_attemptCount;
    }
    const int limit = m_attemptLimit;
    if (n > limit) {
        logf2("ReconnectCommander:: count reconnect %i > max %d", n, limit);
        log("ReconnectCommander:: Send Notify ERROR_NO");
        CommandTarget::post(new BroadcastErrorNotifyCmd(BroadcastError::None));
        log("ReconnectCommander:: Send StopBroadcastRequest");
        StopBroadcastRequestCmd stop;
        if (CommandTarget* top = root())
            top->execCommand(&stop);
        giveUp(tr("Could not reconnect after %1 retries").arg(limit));
        return;
    }
    logf2("Connection failed. Try to reconnect (%i of %i) after 10...", n, limit);
    showText(0, tr("Try to reconnect (%1 of %2) after 10...").arg(n).arg(limit));
    if (g_timer)
        g_timer->restart(1000);
    else
        g_timer = new ReconnectTimer(this, 1000);
}

void ReconnectCommander::giveUp(const QString& text)
{
    if (gameMode()) {
        GameErrorMessageCmd message(text);
        if (CommandTarget* top = root())
            top->execCommand(&message);
    } else {
        CommandTarget::post(new MessageBoxCmd(tr("Reconnect"), text, MessageBoxKind::Ok, false, 0));
    }
}

void ReconnectCommander::showText(int step, const QString& text)
{
    CommandTarget* top = root();
    if (gameMode()) {
        GameServiceMessageCmd message(text);
        if (top)
            top->execCommand(&message);
        return;
    }
    showWaitingWindow();
    ShowProgressCmd progress(step, text);
    if (top)
        top->execCommand(&progress);
}

void ReconnectCommander::showCountdown(int tick)
{
    QString text;
    {
        MutexLocker lock(m_mutex);
        text = tr("Try to reconnect (%1 of %2) after %3...").arg(m_attemptCount).arg(m_attemptLimit).arg(10 - tick);
    }
    showText(tick * 10, text);
}

void ReconnectCommander::showReconnecting()
{
    QString text;
    {
        MutexLocker lock(m_mutex);
        text = tr("Reconnecting (%1 of %2)...").arg(m_attemptCount).arg(m_attemptLimit);
    }
    showText(100, text);
    StartBroadcast();
    // The timer stays: while the request waits for its start it keeps ticking, so that a
    // refused request is noticed; without a request it has nothing more to do.
    if (g_timer) {
        if (m_restartRequested)
            g_timer->startConfirming();
        else
            g_timer->stopTimer();
    }
}

void ReconnectCommander::StartBroadcast()
{
    if (m_running)
        return;
    log("ReconnectCommander::StartBroadcast - Try to connect again");
    m_running = true;
    m_restartRequested = true;
    CommandTarget::post(new StartBroadcastRequestCmd());
    log("ReconnectCommander::StartBroadcast - Try to connect again done");
}

void ReconnectCommander::checkRestartAccepted(int ticksSinceRequest)
{
    if (!m_restartRequested || ticksSinceRequest < kRestartConfirmTicks)
        return;
    // No broadcast start followed the request: it was refused, and no later countdown could
    // ask again while running stayed set.
    log("ReconnectCommander:: restart request refused, giving up");
    m_restartRequested = false;
    m_running = false;
    if (g_timer)
        g_timer->stopTimer();
    giveUp(tr("Could not reconnect after %1 retries").arg(m_attemptLimit));
}

void ReconnectCommander::showWaitingWindow()
{
    if (m_waitingWindowShown)
        return;
    m_waitingWindowShown = true;
    GetVisibleWindowsCmd visible;
    if (CommandTarget* top = root())
        top->execCommand(&visible);
    CommandTarget::post(new ShowWindowsCmd(visible.windows | HubWindow::WaitBox));
}

void ReconnectCommander::on(const ResetReconnectCmd&)
{
    MutexLocker lock(m_mutex);
    m_attemptCount = 0;
}

void ReconnectCommander::on(GetReconnectCountCmd& c)
{
    MutexLocker lock(m_mutex);
    c.count = m_attemptCount;
}
