#include "audio/pulse/PulseConnection.h"

#include "platform/crashrpt/CrashReporter.h"

#include <pulse/pulseaudio.h>

#include <chrono>

namespace {

void onContextState(pa_context*, void* user) { static_cast<PulseConnection*>(user)->signal(); }

struct ListState {
    PulseConnection* conn;
    std::vector<PulseEndpoint>* out;
    bool done = false;
    bool failed = false;
};

std::string prop(pa_proplist* p, const char* key)
{
    const char* v = p ? pa_proplist_gets(p, key) : nullptr;
    return v ? v : "";
}

// Fields that sources and sinks share; the list ends with eol set (negative on failure).
template <class Info>
bool takeCommon(ListState* st, const Info* i, int eol, PulseEndpoint& e)
{
    if (eol < 0)
        st->failed = true;
    if (eol) {
        st->done = true;
        st->conn->signal();
        return false;
    }
    e.name = i->name ? i->name : "";
    e.description = i->description ? i->description : e.name;
    e.sysfsPath = prop(i->proplist, "sysfs.path");
    e.formFactor = prop(i->proplist, "device.form_factor");
    e.rate = static_cast<int>(i->sample_spec.rate);
    e.channels = i->sample_spec.channels;
    return true;
}

void onSource(pa_context*, const pa_source_info* i, int eol, void* user)
{
    auto* st = static_cast<ListState*>(user);
    PulseEndpoint e;
    if (!takeCommon(st, i, eol, e))
        return;
    e.isMonitor = i->monitor_of_sink != PA_INVALID_INDEX;
    st->out->push_back(e);
}

void onSink(pa_context*, const pa_sink_info* i, int eol, void* user)
{
    auto* st = static_cast<ListState*>(user);
    PulseEndpoint e;
    if (!takeCommon(st, i, eol, e))
        return;
    e.monitorSource = i->monitor_source_name ? i->monitor_source_name : "";
    e.isSink = true;
    st->out->push_back(e);
}

struct ServerState {
    PulseConnection* conn;
    std::string sink, source;
};

void onServer(pa_context*, const pa_server_info* i, void* user)
{
    auto* st = static_cast<ServerState*>(user);
    if (i) {
        st->sink = i->default_sink_name ? i->default_sink_name : "";
        st->source = i->default_source_name ? i->default_source_name : "";
    }
    st->conn->signal();
}

struct VolumeState {
    PulseConnection* conn;
    float volume = -1.0f;
};

void onSourceVolume(pa_context*, const pa_source_info* i, int eol, void* user)
{
    auto* st = static_cast<VolumeState*>(user);
    if (!eol && i)
        st->volume = static_cast<float>(pa_cvolume_avg(&i->volume)) / static_cast<float>(PA_VOLUME_NORM);
    if (eol)
        st->conn->signal();
}

struct SuccessState {
    PulseConnection* conn;
    bool ok = false;
};

void onSuccess(pa_context*, int success, void* user)
{
    auto* st = static_cast<SuccessState*>(user);
    st->ok = success != 0;
    st->conn->signal();
}

} // namespace

PulseConnection::PulseConnection() = default;

PulseConnection::~PulseConnection() { disconnect(); }

bool PulseConnection::connect(const char* clientName, unsigned timeoutMs)
{
    disconnect();
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop) {
        m_error = "no main loop";
        return false;
    }
    pa_threaded_mainloop_lock(m_mainloop);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), clientName);
    if (!m_context) {
        pa_threaded_mainloop_unlock(m_mainloop);
        m_error = "no context";
        disconnect();
        return false;
    }
    pa_context_set_state_callback(m_context, &onContextState, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        !startLoop(m_mainloop)) {
        m_error = pa_strerror(pa_context_errno(m_context));
        pa_threaded_mainloop_unlock(m_mainloop);
        disconnect();
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ready = false;
    for (;;) {
        const pa_context_state_t s = pa_context_get_state(m_context);
        if (s == PA_CONTEXT_READY) {
            ready = true;
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(s))
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait(static_cast<unsigned>(left.count())))
            break;
    }
    if (!ready)
        m_error = pa_strerror(pa_context_errno(m_context));
    pa_threaded_mainloop_unlock(m_mainloop);
    if (!ready)
        disconnect();
    return ready;
}

bool PulseConnection::startLoop(pa_threaded_mainloop* loop)
{
    if (pa_threaded_mainloop_start(loop) < 0)
        return false;
    // The first thing the loop runs once it has blocked its signals.
    pa_mainloop_api_once(pa_threaded_mainloop_get_api(loop), [](pa_mainloop_api*, void*) {
        crashrpt::installToCurrentThread();
    }, nullptr);
    return true;
}

bool PulseConnection::isConnected() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

void PulseConnection::disconnect()
{
    if (m_mainloop)
        pa_threaded_mainloop_stop(m_mainloop);
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_mainloop) {
        pa_threaded_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
    }
}

void PulseConnection::lock()
{
    if (m_mainloop)
        pa_threaded_mainloop_lock(m_mainloop);
}

void PulseConnection::unlock()
{
    if (m_mainloop)
        pa_threaded_mainloop_unlock(m_mainloop);
}

bool PulseConnection::wait(unsigned ms)
{
    // pa_threaded_mainloop_wait has no time limit; a timed event wakes it instead.
    struct Wake {
        PulseConnection* c;
        bool fired = false;
    } wake{this};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    timeval tv;
    pa_timeval_add(pa_gettimeofday(&tv), static_cast<pa_usec_t>(ms) * 1000);
    pa_time_event* ev = api->time_new(
        api, &tv,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* u) {
            auto* w = static_cast<Wake*>(u);
            w->fired = true;
            w->c->signal();
        },
        &wake);
    pa_threaded_mainloop_wait(m_mainloop);
    api->time_free(ev);
    return !wake.fired;
}

void PulseConnection::signal()
{
    if (m_mainloop)
        pa_threaded_mainloop_signal(m_mainloop, 0);
}

bool PulseConnection::finish(pa_operation* op, unsigned timeoutMs)
{
    if (!op)
        return false;
    // operations started without a callback of their own still wake the waiter
    pa_operation_set_state_callback(
        op, [](pa_operation*, void* user) { static_cast<PulseConnection*>(user)->signal(); }, this);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool done = true;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            done = false;
            pa_operation_cancel(op);
            break;
        }
        wait(static_cast<unsigned>(left.count()));
    }
    pa_operation_unref(op);
    return done;
}

namespace pulse {

bool listEndpoints(PulseConnection& c, bool sinks, std::vector<PulseEndpoint>& out)
{
    if (!c.isConnected())
        return false;
    PulseLock lock(c);
    ListState st{&c, &out};
    pa_operation* op = sinks ? pa_context_get_sink_info_list(c.context(), &onSink, &st)
                             : pa_context_get_source_info_list(c.context(), &onSource, &st);
    return c.finish(op) && st.done && !st.failed;
}

bool findEndpoint(PulseConnection& c, bool sink, const std::string& name, PulseEndpoint& out)
{
    std::vector<PulseEndpoint> all;
    if (!listEndpoints(c, sink, all))
        return false;
    for (const auto& e : all)
        if (e.name == name) {
            out = e;
            return true;
        }
    return false;
}

std::string defaultEndpointName(PulseConnection& c, bool sink)
{
    if (!c.isConnected())
        return {};
    PulseLock lock(c);
    ServerState st{&c, {}, {}};
    if (!c.finish(pa_context_get_server_info(c.context(), &onServer, &st)))
        return {};
    return sink ? st.sink : st.source;
}

float sourceVolume(PulseConnection& c, const std::string& name)
{
    if (!c.isConnected())
        return -1.0f;
    PulseLock lock(c);
    VolumeState st{&c};
    if (!c.finish(pa_context_get_source_info_by_name(c.context(), name.c_str(), &onSourceVolume, &st)))
        return -1.0f;
    return st.volume;
}

bool setSourceVolume(PulseConnection& c, const std::string& name, float scalar)
{
    PulseEndpoint e;
    if (scalar < 0.0f || !findEndpoint(c, false, name, e) || e.channels <= 0)
        return false;
    PulseLock lock(c);
    pa_cvolume v;
    pa_cvolume_set(&v, static_cast<unsigned>(e.channels), static_cast<pa_volume_t>(scalar * PA_VOLUME_NORM));
    SuccessState st{&c};
    return c.finish(pa_context_set_source_volume_by_name(c.context(), name.c_str(), &v, &onSuccess, &st)) && st.ok;
}

} // namespace pulse
