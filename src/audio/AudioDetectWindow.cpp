#include "audio/AudioDetectWindow.h"

#include <pulse/pulseaudio.h>

#include "audio/pulse/PulseConnection.h"
#include "core/Log.h"

namespace {

void onSubscription(pa_context*, pa_subscription_event_type_t t, uint32_t, void* user)
{
    const unsigned v = static_cast<unsigned>(t);
    static_cast<AudioDetectWindow*>(user)->onEvent(v & PA_SUBSCRIPTION_EVENT_FACILITY_MASK,
                                                   v & PA_SUBSCRIPTION_EVENT_TYPE_MASK);
}

struct SubscribeState {
    PulseConnection* conn;
    bool ok = false;
};

void onSubscribed(pa_context*, int success, void* user)
{
    auto* st = static_cast<SubscribeState*>(user);
    st->ok = success != 0;
    st->conn->signal();
}

} // namespace

AudioDetectWindow::AudioDetectWindow(ChangeHandler onChange) : m_onChange(std::move(onChange))
{
    m_conn = std::make_unique<PulseConnection>();
    if (!m_conn->connect("Strevix device watch")) {
        log("AudioDetectWindow: no sound server, device changes are not reported");
        return;
    }
    PulseLock lock(*m_conn);
    pa_context_set_subscribe_callback(m_conn->context(), &onSubscription, this);
    SubscribeState st{m_conn.get()};
    m_registered = m_conn->finish(pa_context_subscribe(m_conn->context(), PA_SUBSCRIPTION_MASK_SOURCE, &onSubscribed, &st)) &&
                   st.ok;
    if (!m_registered)
        log("AudioDetectWindow: device change registration failed");
}

AudioDetectWindow::~AudioDetectWindow()
{
    if (m_conn && m_conn->context()) {
        PulseLock lock(*m_conn);
        pa_context_set_subscribe_callback(m_conn->context(), nullptr, nullptr);
    }
    m_conn.reset();
}

bool AudioDetectWindow::isDeviceChange(unsigned facility, unsigned type)
{
    return facility == PA_SUBSCRIPTION_EVENT_SOURCE &&
           (type == PA_SUBSCRIPTION_EVENT_NEW || type == PA_SUBSCRIPTION_EVENT_REMOVE);
}

void AudioDetectWindow::onEvent(unsigned facility, unsigned type)
{
    if (isDeviceChange(facility, type) && m_onChange)
        m_onChange();
}
