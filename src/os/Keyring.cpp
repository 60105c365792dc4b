#include "os/Keyring.h"

#include "os/OsLog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace os {

namespace {

// Runs a started job to its end, or until the time-out. A job that outlives the wait deletes
// itself when it finishes. timedOut tells the two failures apart.
Keyring::Status runJob(QKeychain::Job* job, int timeoutMs, QByteArray* data, bool& timedOut)
{
    timedOut = false;
    if (!QCoreApplication::instance()) {
        delete job;
        return Keyring::Status::Unavailable;
    }
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a plain-text file in place of the keyring
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    job->start();
    timer.start(timeoutMs);
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        timedOut = true;
        osLog("Keyring: the keyring service did not answer in time; it is not asked again in this run");
        return Keyring::Status::Unavailable;
    }
    Keyring::Status status;
    switch (job->error()) {
    case QKeychain::NoError:
        status = Keyring::Status::Ok;
        if (data)
            *data = static_cast<QKeychain::ReadPasswordJob*>(job)->binaryData();
        break;
    case QKeychain::EntryNotFound:
        status = Keyring::Status::NotFound;
        break;
    default:
        status = Keyring::Status::Unavailable;
        break;
    }
    delete job;
    return status;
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
    if (m_timedOut)
        return Status::Unavailable;
    auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(m_service));
    job->setKey(QString::fromStdString(key));
    QByteArray data;
    const Status status = finish(job, &data);
    if (status == Status::Ok)
        secret.assign(data.constData(), std::size_t(data.size()));
    return status;
}

Keyring::Status SystemKeyring::set(const std::string& key, const std::string& secret)
{
    if (m_timedOut)
        return Status::Unavailable;
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(m_service));
    job->setKey(QString::fromStdString(key));
    job->setBinaryData(QByteArray(secret.data(), qsizetype(secret.size())));
    return finish(job);
}

Keyring::Status SystemKeyring::remove(const std::string& key)
{
    if (m_timedOut)
        return Status::Unavailable;
    auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(m_service));
    job->setKey(QString::fromStdString(key));
    return finish(job);
}

Keyring::Status SystemKeyring::finish(QKeychain::Job* job, QByteArray* data)
{
    bool timedOut;
    const Status status = runJob(job, m_timeoutMs, data, timedOut);
    m_timedOut = m_timedOut || timedOut;
    return status;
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
