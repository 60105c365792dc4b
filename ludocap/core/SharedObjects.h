#pragma once
// The objects the studio and a game share: memory mappings, events and socket addresses, met
// through one folder only the user can open ($XDG_RUNTIME_DIR/strevix, else /tmp/strevix-<uid>).
// Every shared mapping is a memory file sealed against shrinking and growing, 0600, reached
// through its maker's descriptor table (/proc/<pid>/fd/<n>): no process, whatever it does to a
// file, can cut one short under a view. A named object has a meeting file of that name in the
// folder (0600, made whole with O_EXCL and a rename) that says "<pid> <descriptor>"; an opener
// reads it, opens that descriptor and checks the memory file's label, owner, mode, size and seals
// before mapping it. A name taken from shared memory is used only when it is a plain file name.
// A game's frame files have no meeting file: their names come through the shared block.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <string>

struct sockaddr_un;

namespace ludocap {

// The folder, made 0700 when missing; empty when it cannot be made or is not the user's own
// private folder (wrong owner, open to others, a symbolic link). Read anew at every call.
std::string privateFolder();
// A name that may be used inside the folder: 1 to 200 characters of letters, digits, '-', '_'
// and '.', not starting with '.'.
bool isSafeObjectName(const char* name);
// The folder plus name, or empty for an unsafe name or no folder.
std::string objectPath(const char* name);

// The address of the socket name in the folder; false for an unsafe or too long name.
bool objectSocketAddress(const char* name, sockaddr_un& address);

// Why a frame file of another process was not opened by SharedMapping::openSealed.
enum class SealedOpen {
    Opened,
    NotFound,  // no such file in that process, or not reachable
    Unfit,     // not a regular file of this user open to nobody else, or of the wrong size
    NotSealed, // it could still be cut short under a view
    Unmapped,
};

// One shared memory file, mapped whole: a named file in the folder, or a sealed memory file
// that only its maker's descriptor holds.
class SharedMapping {
public:
    SharedMapping() = default;
    ~SharedMapping() { close(); }
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    // Creates the sealed memory file of size bytes, zero-filled, maps it and puts its meeting
    // file in the folder; an existing meeting file of that name makes it fail, unless
    // replaceStale (an older one, maybe left by a process that ended, is replaced).
    bool create(const char* name, std::size_t size, bool replaceStale = false);
    // Opens the object that the meeting file name points to and maps it whole; refused when it
    // is smaller than minSize, is not a private file of this user sealed against shrinking, or
    // (exactSize) differs from minSize. A reader's view (readOnly) cannot write what the other
    // side owns.
    bool open(const char* name, std::size_t minSize, bool exactSize = false, bool readOnly = false);
    // Creates a memory file of size bytes that has no place in any folder (0600, its name a
    // label only), seals it against shrinking and growing and maps it. No view of it can ever
    // outlast its pages; it goes when the last descriptor and view go.
    bool createSealed(const char* name, std::size_t size);
    // Opens the memory file labelled name that process ownerPid holds open, through that
    // process's descriptor table, and maps it whole; the same size rules as open, and refused
    // unless it is sealed against shrinking.
    SealedOpen openSealed(int ownerPid, const char* name, std::size_t minSize, bool exactSize = false,
                          bool readOnly = false);
    void close();
    // The creator removes its meeting file from the folder (not a later creator's); views
    // already mapped stay valid. An opener and a frame file have none.
    void unlinkName();
    // The creator puts its meeting file back when it is gone or no longer reads as a meeting
    // (removed or cut short by another process): a game that opens the name later finds the
    // object again. A later creator's meeting file stays. True when it was put back.
    bool renewName();

    bool isOpen() const { return m_data != nullptr; }
    void* data() const { return m_data; }
    // The size mapped when it was opened or created.
    std::size_t size() const { return m_size; }
    const std::string& name() const { return m_name; }

private:
    bool mapFd(int fd, std::size_t size, bool readOnly = false);
    // Maps the memory file fd (taken over) after the checks of open and openSealed.
    SealedOpen mapSealed(int fd, const char* name, std::size_t minSize, bool exactSize, bool readOnly);
    int m_fd = -1; // kept open while mapped: a sealed file is found through it
    void* m_data = nullptr;
    std::size_t m_size = 0;
    std::string m_name;
    std::string m_meeting; // what this creator's meeting file says

};

// Puts back the meeting file of every named object this process created and still holds, where
// another process removed or cut it (SharedMapping::renewName); the number put back.
int renewSharedNames();

// How a wait on a NamedEvent ended.
enum class EventWait {
    Set,    // the event was set (an auto-reset one is consumed)
    NotSet, // the time ran out, or there is no event
    Stuck,  // its mutex was not had in time: the other side holds it and does not let go
};

// Locks a robust process-shared mutex within ms milliseconds (monotonic clock); a holder that
// died leaves it usable again (EOWNERDEAD made consistent). False when the time ran out.
bool lockSharedMutex(pthread_mutex_t* mutex, unsigned ms);

// An event shared between processes: a robust process-shared mutex guarding one word, in a
// small shared memory file. Auto-reset events release one wait per set; manual-reset ones stay
// set until reset. Nothing here waits without a bound on what another process does: the mutex
// is taken within kLockPatienceMs or the call fails, and a wait sleeps on the word, never on
// the mutex. An event whose mutex was not had is stuck: every call fails at once for
// kStuckRetryMs, then it is tried again.
class NamedEvent {
public:
    static constexpr unsigned kLockPatienceMs = 100;
    static constexpr unsigned kStuckRetryMs = 1000;
    // Where the mutex lies in the event's file (after four 32-bit words).
    static constexpr std::size_t kMutexOffset = 16;

    NamedEvent() = default;
    ~NamedEvent() { close(); }
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // Creates the event (replacing a stale one of that name).
    bool create(const char* name, bool manualReset, bool initiallySet);
    bool open(const char* name);
    // Closes this process's handle; the creator also removes the name.
    void close();
    // The creator puts the name back when it was removed or cut short (SharedMapping::renewName).
    bool renewName() { return m_owner && m_mapping.renewName(); }
    bool isValid() const { return m_state != nullptr; }

    // False when there is no event or it is stuck.
    bool set();
    bool reset();
    // Whether the event is set within ms milliseconds (0 tests without waiting); an auto-reset
    // event is consumed by a successful wait. Ends within about ms + kLockPatienceMs.
    EventWait waitFor(unsigned ms);
    bool wait(unsigned ms) { return waitFor(ms) == EventWait::Set; }
    // The last try at the mutex failed less than kStuckRetryMs ago.
    bool stuck() const;

private:
    struct State;
    bool lock(unsigned ms);
    void unlock();
    State* m_state = nullptr;
    SharedMapping m_mapping;
    bool m_owner = false;
    std::atomic<int64_t> m_retryAt {0}; // monotonic ms before which the event is not tried
};

// A small id for a handle kept beside the shared block: never 0, unique in this process.
uint32_t nextHandleId();

} // namespace ludocap

#include "ludocap/core/SharedSection.h"

namespace ludocap {
// The shared section mapped in this process: the studio creates it (replacing a stale one),
// a game opens it (refused unless it is exactly the section's size); while mapped, sg_Dll and
// sg_SharedFrame point into it.
class SharedSectionMapping {
public:
    SharedSectionMapping() = default;
    SharedSectionMapping(const SharedSectionMapping&) = delete;
    SharedSectionMapping& operator=(const SharedSectionMapping&) = delete;
    ~SharedSectionMapping() { close(); }
    bool create();
    bool open();
    void close();
    bool isOpen() const { return m_mapping.isOpen(); }
    SharedSection* section() const { return static_cast<SharedSection*>(m_mapping.data()); }

private:
    SharedMapping m_mapping;
    bool m_owner = false;
};
} // namespace ludocap
