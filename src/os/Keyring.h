#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace os {

// Secrets by key (account passwords and the like), kept outside every file of the program.
// Calls are synchronous and may be made from any thread.
class Keyring {
public:
    enum class Status {
        Ok,
        NotFound,    // get or remove of a key that holds nothing
        Unavailable, // no keyring service can be reached (or it refused)
        NoStore,     // a set: the service answers but has no default keyring to store into, and
                     // writing would make it ask the user for a new keyring's password
    };

    virtual ~Keyring() = default;
    virtual Status get(const std::string& key, std::string& secret) = 0;
    virtual Status set(const std::string& key, const std::string& secret) = 0;
    virtual Status remove(const std::string& key) = 0;
    // Whether a set would store a secret, asked without writing one: Ok, Unavailable (no
    // keyring service) or NoStore (no default keyring to store into).
    virtual Status storable() { return Status::Ok; }
};

// The desktop keyring through the Secret Service (QtKeychain). Every secret is stored under
// the service name given. Every job of the process is made, run and deleted on one keyring
// thread of its own, so no event queued for a job can outlive it whichever thread asked; the
// caller waits for the answer for at most the time-out. A QCoreApplication must exist (the
// keyring thread ends with it); without one, or when a call times out, the answer is
// Unavailable. After a time-out the keyring is not asked again, so a service that hangs costs
// one wait, not one per call. A set into a Secret Service that has no default keyring is
// answered NoStore and not written: the service would make a keyring and ask the user for
// its password in a window of its own, over the studio's.
class SystemKeyring : public Keyring {
public:
    explicit SystemKeyring(std::string service = "Strevix", int timeoutMs = 5000);
    Status get(const std::string& key, std::string& secret) override;
    Status set(const std::string& key, const std::string& secret) override;
    Status remove(const std::string& key) override;
    Status storable() override;

private:
    std::string m_service;
    int m_timeoutMs;
    std::atomic<bool> m_timedOut{false};
};

// An in-memory keyring for tests; it can act as if no service were reachable.
class MemoryKeyring : public Keyring {
public:
    Status get(const std::string& key, std::string& secret) override;
    Status set(const std::string& key, const std::string& secret) override;
    Status remove(const std::string& key) override;
    Status storable() override;

    void setAvailable(bool available);
    std::map<std::string, std::string> contents() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_secrets;
    bool m_available = true;
};

// The keyring the program uses; a SystemKeyring unless replaced (tests install a fake).
std::shared_ptr<Keyring> defaultKeyring();
void setDefaultKeyring(std::shared_ptr<Keyring> keyring);

} // namespace os
