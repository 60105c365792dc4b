#pragma once
// An in-memory keyring that counts the calls made to it.
#include "os/Keyring.h"

#include <atomic>
#include <string>

class CountingKeyring : public os::MemoryKeyring {
public:
    Status get(const std::string& key, std::string& secret) override
    {
        ++calls;
        return MemoryKeyring::get(key, secret);
    }
    Status set(const std::string& key, const std::string& secret) override
    {
        ++calls;
        return MemoryKeyring::set(key, secret);
    }
    Status remove(const std::string& key) override
    {
        ++calls;
        return MemoryKeyring::remove(key);
    }
    std::atomic<int> calls{0};
};
