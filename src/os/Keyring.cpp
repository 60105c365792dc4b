#include "os/Keyring.h"

#include "os/OsLog.h"
#include "platform/crashrpt/CrashReporter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>

namespace os {

namespace {

// Probe: a read of a key that tells whether the service answers, after the look for its default
// keyring that a write makes; nothing is written.
enum class JobKind { Read, Write, Delete, Probe };

// One call: what to do, and the answer. The caller and the keyring thread share it, so a
// caller that stopped waiting leaves its answer to nobody rather than to freed memory.
struct Request {
    JobKind kind = JobKind::Read;
    QString service;
    QString key;
    QByteArray data; // the secret to write, or the secret read

    std::mutex mutex;
    std::condition_variable answered;
    bool finished = false;
    Keyring::Status status = Keyring::Status::Unavailable;
};

// The thread that owns every keyring job of the process. QtKeychain runs its jobs one at a
// time through an object of its own that answers each job by a signal; a job made on another
// thread than that object leaves a queued event that names the job behind, and deleting the
// job before that event ran crashed the next event loop of that object's thread. On one
// thread every signal between a job and the library is direct, and a finished job is deleted
// later on that thread, after the library has let go of it.
class KeyringThread {
public:
    // Hands the request to the keyring thread, starting the thread when needed; false when no
    // application exists.
    static bool post(const std::shared_ptr<Request>& request)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!QCoreApplication::instance())
            return false;
        if (!s_thread) {
            s_thread = new QThread;
            s_thread->setObjectName("Keyring");
            s_context = new QObject;
            s_context->moveToThread(s_thread);
            // Runs on the new thread: its signal stack for the crash reports.
            QObject::connect(s_thread, &QThread::started, [] { crashrpt::installToCurrentThread(); });
            s_thread->start();
            qAddPostRoutine(&KeyringThread::stop);
        }
        QObject* context = s_context;
        QMetaObject::invokeMethod(context, [context, request] { start(context, request); }, Qt::QueuedConnection);
        return true;
    }

private:
    static void start(QObject* context, const std::shared_ptr<Request>& request)
    {
        if ((request->kind == JobKind::Write || request->kind == JobKind::Probe) && secretServiceHasNoDefaultKeyring()) {
            finish(*request, Keyring::Status::NoStore);
            return;
        }
        QKeychain::Job* job = nullptr;
        switch (request->kind) {
        case JobKind::Read:
        case JobKind::Probe:
            job = new QKeychain::ReadPasswordJob(request->service, context);
            break;
        case JobKind::Write: {
            auto* write = new QKeychain::WritePasswordJob(request->service, context);
            write->setBinaryData(request->data);
            job = write;
            break;
        }
        case JobKind::Delete:
            job = new QKeychain::DeletePasswordJob(request->service, context);
            break;
        }
        job->setKey(request->key);
        job->setAutoDelete(false);
        job->setInsecureFallback(false); // never a plain-text file in place of the keyring
        QObject::connect(job, &QKeychain::Job::finished, job, [request](QKeychain::Job* done) {
            answer(*request, *done);
            done->deleteLater();
        });
        job->start();
    }

    static void answer(Request& request, QKeychain::Job& job)
    {
        switch (job.error()) {
        case QKeychain::NoError:
            if (request.kind == JobKind::Read) {
                std::lock_guard<std::mutex> lock(request.mutex);
                request.data = static_cast<QKeychain::ReadPasswordJob&>(job).binaryData();
            }
            finish(request, Keyring::Status::Ok);
            break;
        case QKeychain::EntryNotFound:
            finish(request, request.kind == JobKind::Probe ? Keyring::Status::Ok : Keyring::Status::NotFound);
            break;
        default:
            finish(request, Keyring::Status::Unavailable);
            break;
        }
    }

    static void finish(Request& request, Keyring::Status status)
    {
        std::lock_guard<std::mutex> lock(request.mutex);
        request.status = status;
        request.finished = true;
        request.answered.notify_all();
    }

    // The Secret Service makes its default keyring on the first write into it, and asks the
    // user there and then for the new keyring's password, in a window of its own that lands
    // over the panel and takes its clicks. Asked before every write, on this thread (the write
    // comes next on it); a bus or a keyring that does not answer this is left to the write.
    static bool secretServiceHasNoDefaultKeyring()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias");
        call << QStringLiteral("default");
        const QDBusMessage reply = bus.call(call, QDBus::Block, kAliasTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        if (qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path() != QLatin1String("/"))
            return false;
        osLog("Keyring: the desktop keyring service has no default keyring; none is made from here (it would "
              "ask for a new keyring's password over the studio), so no secret is stored into it");
        return true;
    }

    static constexpr int kAliasTimeoutMs = 3000;

    // Run as the application is destroyed: the thread ends, and jobs still running go with
    // their parent. A later application starts a thread of its own.
    static void stop()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_thread)
            return;
        s_context->deleteLater(); // deleted on its thread as the thread finishes
        s_thread->quit();
        if (s_thread->wait(5000))
            delete s_thread;
        else
            osLog("Keyring: the keyring thread did not end in time and is left behind");
        s_thread = nullptr;
        s_context = nullptr;
    }

    static std::mutex s_mutex;
    static QThread* s_thread;
    static QObject* s_context;
};

std::mutex KeyringThread::s_mutex;
QThread* KeyringThread::s_thread = nullptr;
QObject* KeyringThread::s_context = nullptr;

// Runs one request on the keyring thread and waits at most timeoutMs for its answer.
Keyring::Status run(const std::shared_ptr<Request>& request, int timeoutMs, std::atomic<bool>& timedOut)
{
    if (timedOut || !KeyringThread::post(request))
        return Keyring::Status::Unavailable;
    std::unique_lock<std::mutex> lock(request->mutex);
    if (!request->answered.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                    [&] { return request->finished; })) {
        if (!timedOut.exchange(true))
            osLog("Keyring: the keyring service did not answer in time; it is not asked again in this run");
        return Keyring::Status::Unavailable;
    }
    return request->status;
}

std::shared_ptr<Request> makeRequest(JobKind kind, const std::string& service, const std::string& key)
{
    auto request = std::make_shared<Request>();
    request->kind = kind;
    request->service = QString::fromStdString(service);
    request->key = QString::fromStdString(key);
    return request;
}

std::mutex g_defaultMutex;
std::shared_ptr<Keyring> g_default;

} // namespace

SystemKeyring::SystemKeyring(std::string service, int timeoutMs)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs)
{
}

Keyring::Status SystemKeyring::get(const std::string& key, std::string& secret)
{
    auto request = makeRequest(JobKind::Read, m_service, key);
    const Status status = run(request, m_timeoutMs, m_timedOut);
    if (status == Status::Ok)
        secret.assign(request->data.constData(), std::size_t(request->data.size()));
    return status;
}

Keyring::Status SystemKeyring::set(const std::string& key, const std::string& secret)
{
    auto request = makeRequest(JobKind::Write, m_service, key);
    request->data = QByteArray(secret.data(), qsizetype(secret.size()));
    return run(request, m_timeoutMs, m_timedOut);
}

Keyring::Status SystemKeyring::remove(const std::string& key)
{
    return run(makeRequest(JobKind::Delete, m_service, key), m_timeoutMs, m_timedOut);
}

Keyring::Status SystemKeyring::storable()
{
    return run(makeRequest(JobKind::Probe, m_service, "password"), m_timeoutMs, m_timedOut);
}

Keyring::Status MemoryKeyring::storable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_available ? Status::Ok : Status::Unavailable;
}

Keyring::Status MemoryKeyring::get(const std::string& key, std::string& secret)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_available)
        return Status::Unavailable;
    auto it = m_secrets.find(key);
    if (it == m_secrets.end())
        return Status::NotFound;
    secret = it->second;
    return Status::Ok;
}

Keyring::Status MemoryKeyring::set(const std::string& key, const std::string& secret)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_available)
        return Status::Unavailable;
    m_secrets[key] = secret;
    return Status::Ok;
}

Keyring::Status MemoryKeyring::remove(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_available)
        return Status::Unavailable;
    return m_secrets.erase(key) ? Status::Ok : Status::NotFound;
}

void MemoryKeyring::setAvailable(bool available)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_available = available;
}

std::map<std::string, std::string> MemoryKeyring::contents() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_secrets;
}

std::shared_ptr<Keyring> defaultKeyring()
{
    std::lock_guard<std::mutex> lock(g_defaultMutex);
    if (!g_default)
        g_default = std::make_shared<SystemKeyring>();
    return g_default;
}

void setDefaultKeyring(std::shared_ptr<Keyring> keyring)
{
    std::lock_guard<std::mutex> lock(g_defaultMutex);
    g_default = std::move(keyring);
}

} // namespace os
