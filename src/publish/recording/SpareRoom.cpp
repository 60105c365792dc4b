#include "publish/recording/SpareRoom.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

SpareRoom::~SpareRoom() { release(); }

bool SpareRoom::open(const std::string& output)
{
    release();
    m_error = 0;
    m_path = pathFor(output);
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_error = errno;
        return false;
    }
    return true;
}

bool SpareRoom::keep(int64_t bytes)
{
    if (m_fd < 0) {
        m_error = m_error != 0 ? m_error : EBADF;
        return false;
    }
    if (bytes <= m_held)
        return true;
    int64_t target = std::max(bytes, m_held + std::max(kStep, m_held / 4));
    // posix_fallocate answers the error instead of setting errno.
    int rc = posix_fallocate(m_fd, 0, static_cast<off_t>(target));
    if (rc != 0 && target > bytes) {
        target = bytes; // the step does not fit, what is needed may
        rc = posix_fallocate(m_fd, 0, static_cast<off_t>(target));
    }
    if (rc != 0) {
        m_error = rc;
        // A failed allocation may leave part of it behind: the file keeps only what was held.
        const int cut = ftruncate(m_fd, static_cast<off_t>(m_held));
        (void)cut;
        return false;
    }
    m_held = target;
    return true;
}

void SpareRoom::release()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    m_held = 0;
    std::remove(m_path.c_str());
}

std::string SpareRoom::errorText() const { return m_error ? std::strerror(m_error) : std::string(); }
