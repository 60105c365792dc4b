#pragma once
// A network of the test program's own, for a test whose server must sit on a fixed port of
// loopback (one the program under test always uses) without taking that port of the machine's:
// entered at the start of main, while the program has one thread, and inherited by every peer and
// program it starts. As root a network namespace of its own; otherwise a user namespace that maps
// the user to root, with its network namespace. Its loopback is brought up.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace testsupport {

// Why the test program runs in the machine's network; empty once it runs in its own.
inline std::string& ownNetworkRefusal()
{
    static std::string why = "the test program did not ask for a network of its own";
    return why;
}

namespace detail {

inline bool writeProcFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

inline std::string failure(const std::string& what) { return what + " (" + std::strerror(errno) + ")"; }

} // namespace detail

// Enters the network of the program's own; false (the reason in ownNetworkRefusal) when the
// machine does not allow it.
inline bool enterOwnNetwork()
{
    std::string& why = ownNetworkRefusal();
    if (::unshare(CLONE_NEWNET) != 0) {
        const std::string asIs = detail::failure("a network namespace was refused");
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            why = asIs + "; " + detail::failure("a user namespace with one was refused too");
            return false;
        }
        // setgroups is absent on old kernels, where the gid map needs no "deny" first.
        detail::writeProcFile("/proc/self/setgroups", "deny");
        if (!detail::writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n")
            || !detail::writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
            why = detail::failure("the user namespace's id maps could not be written");
            return false;
        }
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &lo) == 0;
    if (up) {
        lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
        up = ::ioctl(fd, SIOCSIFFLAGS, &lo) == 0;
    }
    if (!up)
        why = detail::failure("the own network's loopback could not be brought up");
    if (fd >= 0)
        ::close(fd);
    if (up)
        why.clear();
    return up;
}

} // namespace testsupport
