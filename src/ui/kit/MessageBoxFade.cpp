#include "ui/kit/MessageBoxFade.h"

#include <QMetaObject>
#include <QObject>
#include <QTimerEvent>

namespace {

FadeTimerSource* g_installed = nullptr;

class QtFadeTimer : public QObject, public FadeTimerSource {
public:
    ~QtFadeTimer() override { stop(); }
    void start(int intervalMs) override
    {
        stop();
        m_id = startTimer(intervalMs);
    }
    void stop() override
    {
        if (m_id)
            killTimer(m_id);
        m_id = 0;
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() == m_id && onFire)
            onFire();
    }

private:
    int m_id = 0;
};

} // namespace

BoxFade::BoxFade(QWidget* target, int delayMs, std::function<void()> finish)
    : m_target(target), m_finish(std::move(finish)), m_source(g_installed ? g_installed : new QtFadeTimer),
      m_ownSource(!g_installed)
{
    m_source->onFire = [this] { onTimer(); };
    m_source->start(delayMs);
}

BoxFade::~BoxFade()
{
    m_source->stop();
    m_source->onFire = nullptr;
    if (m_ownSource)
        delete m_source;
}

FadeTimerSource* BoxFade::installTimerSource(FadeTimerSource* source)
{
    FadeTimerSource* previous = g_installed;
    g_installed = source;
    return previous;
}

void BoxFade::onTimer()
{
    if (!m_fading) {
        // The delay has passed: the steps begin.
        m_fading = true;
        m_source->start(kStepMs);
        return;
    }
    m_opacity -= kStep;
    if (m_target) {
        m_target->setAutoFillBackground(false);
        m_target->setWindowOpacity(m_opacity > 0.0 ? m_opacity : 0.0);
    }
    // Twenty steps of 0.05 reach zero only up to rounding.
    if (m_opacity <= 1e-9) {
        m_source->stop();
        // The ending may delete the box and with it this fade: it runs from the event loop,
        // after this timer event has returned.
        if (m_target && m_finish)
            QMetaObject::invokeMethod(m_target, m_finish, Qt::QueuedConnection);
    }
}
