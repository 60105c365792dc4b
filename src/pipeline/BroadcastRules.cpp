#include "pipeline/BroadcastRules.h"

#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>

BroadcastRules::BroadcastRules(Actions actions) : m_actions(std::move(actions)) {}

void BroadcastRules::start(const BroadcastRuleSettings& settings, double broadcastRate)
{
    m_settings = settings;
    m_maximumRate = m_currentRate = broadcastRate;
    {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_deviceThreshold = settings.deviceThreshold * 0.1;
        m_deviceFactor = 0.0;
        m_deviceLastTime = -1.0;
        m_deviceLastCount = 0;
    }
    m_restartInterval = -1.0;
    if (settings.restartStream) {
        const double interval = settings.restartHours * 3600.0;
        logf1("MeasureCommander: restarting interval %.2f sec", interval);
        if (interval >= 60.0)
            m_restartInterval = interval;
    }
    m_lastPercent = -100.0;
}

void BroadcastRules::adjustSourceFrameRate(int v, int a, int ve, int p, double windowStartMs)
{
    if (windowStartMs < 5000.0)
        return;
    if (v > 30000 || a > 50000 || ve > 1000 || p > 1000) {
        logf4("MeasureCommander: Queue grows to much, What a shame (V %d, A %d, VE %d, P %d). STOP...", v, a, ve, p);
        m_actions.post(new BroadcastErrorNotifyCmd(BroadcastError::InternetConnection));
        m_actions.post(new WriteStatsToLogCmd());
        return;
    }
    const int threshold = m_settings.queueThreshold;
    if (threshold > 0 && (p > threshold || ve > threshold)) {
        double rate = m_maximumRate;
        if (ve > threshold)
            rate -= (ve - threshold) * m_settings.affect * 0.00001;
        if (p > threshold)
            rate -= (p - threshold) * m_settings.affect * 0.00001;
        rate = std::clamp(rate, 3.0, std::max(m_maximumRate, 3.0));
        if (std::trunc(rate) == std::trunc(m_currentRate))
            return;
        m_actions.changeSourceFps(m_maximumRate, rate);
        const double now = m_actions.now();
        if (now - m_lastDropLog > 1000.0) {
            m_lastDropLog = now;
            logf5("MeasureCommander: Drop fps to %.2f RtmpQ(V %d, A %d) VE (%d) P(%d)", rate, v, a, ve, p);
            m_actions.post(new WriteStatsToLogCmd());
        }
        m_currentRate = rate;
        return;
    }
    if (m_currentRate != m_maximumRate) {
        m_currentRate = m_maximumRate;
        m_actions.changeSourceFps(m_maximumRate, m_maximumRate);
        logf1("MeasureCommander: FPS normalized (%.2f)", m_maximumRate);
    }
}

double BroadcastRules::deviceFactor()
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return m_deviceFactor;
}

void BroadcastRules::checkDeviceDropFactor(int count)
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    // A device whose count is not read yet reports -1: no count at all. A count below the last
    // one is a new device's (a camera plugged in again starts from nothing): it starts a new
    // measure instead of making a rate of the difference between two devices.
    if (count < 0)
        return;
    const double now = m_actions.now();
    if (count < m_deviceLastCount) {
        m_deviceLastTime = now;
        m_deviceLastCount = count;
        return;
    }
    if (m_deviceLastTime > 0.0 && m_deviceThreshold > 0.0) {
        const double interval = now - m_deviceLastTime;
        // Back-to-back reports would make the rate infinite: wait for a measurable interval.
        if (interval < kMinRateIntervalMs)
            return;
        const double rate = (count - m_deviceLastCount) * 1000.0 / interval;
        m_deviceFactor = 0.6 * m_deviceFactor + 0.4 * rate;
        if (m_deviceFactor > m_deviceThreshold) {
            logf2("MeasureCommander::Drop factor %.2f > %.2f, *** Stop Broadcast ***", m_deviceFactor,
                  m_deviceThreshold);
            m_actions.post(new BroadcastErrorNotifyCmd(BroadcastError::EncoderTooSlow));
        }
    }
    m_deviceLastTime = now;
    m_deviceLastCount = count;
}

MemoryShortage BroadcastRules::checkMemory(double usedKb, double totalKb, int64_t poolBytes)
{
    const double percent = totalKb > 0.0 ? usedKb / totalKb * 100.0 : 0.0;
    bool changed = false;
    if (std::fabs(percent - m_lastPercent) > 1.0) {
        m_lastPercent = percent;
        changed = true;
    }
    m_actions.post(new NotifyMemoryInfoCmd(static_cast<int>(poolBytes / 1024), usedKb, totalKb));
    MemoryShortage level = MemoryShortage::None;
    if (percent > 70.0) {
        log("MeasureCommander: FreeUnusedMemory");
        if (m_actions.freeUnusedMemory)
            m_actions.freeUnusedMemory();
        log("MeasureCommander: Drop and Limit queue");
        level = percent > 80.0 ? MemoryShortage::Critical : percent > 75.0 ? MemoryShortage::High : MemoryShortage::Low;
        m_actions.post(new MemoryShortageAlertCmd(level));
        changed = true;
    }
    if (percent > 80.0) {
        log("MeasureCommander: Ohhh NO MEMORY!! Stop it");
        m_actions.post(new MemorySuggestionCmd());
        m_actions.post(new WriteStatsToLogCmd());
    } else if (changed) {
        m_actions.post(new WriteStatsToLogCmd());
    }
    return level;
}

void BroadcastRules::checkAutoRestart(double lastWindowMs, double firstFrameMs)
{
    if (m_restartInterval > 0.0 && (lastWindowMs - firstFrameMs) / 1000.0 > m_restartInterval) {
        log("MeasureCommander: Auto restarting.. Nice User :)");
        m_actions.post(new BroadcastErrorNotifyCmd(BroadcastError::AutomaticRestart));
    }
}
