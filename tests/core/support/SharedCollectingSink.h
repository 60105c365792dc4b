#pragma once
// The collecting sink of chains that send from threads of their own.
#include "tests/core/support/CollectingSink.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// Keeps what arrives as CollectingSink does, under a lock, and lets a test wait until enough has
// come. Read through the accessors here, which take the lock; read the kept vectors themselves
// only under `mutex` or after the senders have stopped.
class SharedCollectingSink : public CollectingSink {
public:
    using CollectingSink::CollectingSink;

    void ReceivePacket(Packet* packet, int pin) override;
    void ReceiveCommandPacket(CommandPacket* packet, int pin) override;

    // The kept packets of type T, in arrival order (owned by the sink).
    template <class T>
    std::vector<T*> of() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return CollectingSink::of<T>();
    }
    int markerCount(int kind) const;
    // The kinds of the command packets so far, in arrival order.
    std::vector<int> markerKinds() const;
    void clear();

    // Waits until `done`, asked under the lock after every arrival, holds; false if it still
    // does not after `ms` milliseconds.
    bool waitFor(const std::function<bool(const CollectingSink&)>& done, int ms);

    mutable std::mutex mutex;

private:
    std::condition_variable m_arrived;
};
