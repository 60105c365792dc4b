#pragma once
// One owned descriptor. 0 and -1 both mean that none is held; a new wrapper holds none. The
// wrapper closes what it holds when it goes; it moves, never copies, so a descriptor has one
// owner and is closed once.
#include <unistd.h>

class CNTHandle {
public:
    static constexpr int kNone = -1;

    CNTHandle() = default;
    explicit CNTHandle(int handle) : m_handle(handle) {}
    ~CNTHandle() { CloseHandle(); }
    CNTHandle(const CNTHandle&) = delete;
    CNTHandle& operator=(const CNTHandle&) = delete;
    CNTHandle(CNTHandle&& other) noexcept : m_handle(other.DetachHandle()) {}
    CNTHandle& operator=(CNTHandle&& other) noexcept
    {
        if (this != &other)
            AttachHandle(other.DetachHandle());
        return *this;
    }

    bool IsValidHandle() const { return m_handle != 0 && m_handle != kNone; }
    // True when none is held; otherwise forgets the descriptor first, then closes it.
    bool CloseHandle()
    {
        if (!IsValidHandle())
            return true;
        const int old = m_handle;
        m_handle = kNone;
        return ::close(old) == 0;
    }
    int DetachHandle()
    {
        const int old = m_handle;
        m_handle = kNone;
        return old;
    }
    void AttachHandle(int handle)
    {
        CloseHandle();
        m_handle = handle;
    }
    int get() const { return m_handle; }

private:
    int m_handle = kNone;
};
