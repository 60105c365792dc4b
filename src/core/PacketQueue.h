#pragma once

#include "os/Mutex.h"

#include <cstddef>
#include <memory>
#include <random>
#include <vector>

class Packet;
class Semaphore;

// Mutex-guarded FIFO of owned packets. Each push releases the shared semaphore of the
// commander whose input it feeds. The storage is a ring that grows and never shrinks, so a
// steady stream of packets allocates nothing.
class PacketQueue {
public:
    explicit PacketQueue(std::shared_ptr<Semaphore> semaphore);
    // Deletes every packet still queued.
    ~PacketQueue();
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    // Appends at the back (a null packet is ignored), then releases the semaphore by one.
    void push(Packet* packet);
    // Removes and returns the front packet; null when empty.
    Packet* pop();
    // The front packet without removing it; null when empty.
    Packet* peek();
    int size();
    bool isEmpty();
    // Deletes every packet.
    void clear();
    // Deletes every packet except the command packets, which keep their order. Returns the
    // number deleted.
    int clearMedia();

    // Up to n attempts at a random index: a command packet found there stays (the attempt
    // still counts), any other packet is deleted. Returns the number deleted.
    int dropRandom(int n);
    // Deletes the packet at one random index, whatever its type. Returns 1, or 0 when empty.
    int dropOneRandom();

    // Seeds the generator behind the random drops (seeded from the clock at construction).
    void seedRandom(unsigned seed);

    // Walking the queue in place: hold lock() while using packets().
    class View {
    public:
        std::size_t size() const { return m_queue ? m_queue->m_count : 0; }
        Packet* operator[](std::size_t i) const { return m_queue->slot(i); }
        // A view of no queue, of size 0.
        static View empty() { return View(nullptr); }

    private:
        friend class PacketQueue;
        explicit View(const PacketQueue* queue) : m_queue(queue) {}
        const PacketQueue* m_queue;
    };
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    View packets() const { return View(this); }
    // pop() for a caller that holds lock().
    Packet* popLocked();

private:
    Packet*& slot(std::size_t i) const { return m_ring[(m_head + i) & (m_ring.size() - 1)]; }
    void pushLocked(Packet* packet);
    // Removes index i, keeping the order of the others.
    Packet* removeAt(std::size_t i);
    std::size_t randomIndex();

    Mutex m_mutex;
    std::shared_ptr<Semaphore> m_semaphore;
    mutable std::vector<Packet*> m_ring; // power-of-two size
    std::size_t m_head = 0;
    std::size_t m_count = 0;
    std::minstd_rand m_random;
};
