#pragma once
// How a test starts its peers (servers, daemons, the program under test, the tools they run) so
// that none outlives the test program, however it ends: a normal exit, a crash, ctest's time-out,
// Ctrl-C or SIGKILL.
//
// Every peer joins one process group of the test process, whose leader is a small watcher forked
// from the test the first time a peer starts. The watcher reads a pipe whose only writer is the
// test process; when the test process ends, the kernel closes its end, the read sees end-of-file
// and the watcher kills the whole group with SIGKILL, itself last. A peer's own children are born
// in the group too (nginx workers, a sound server's helpers, a bus's activated services), so they
// go with it. A process that leaves the group (setsid: a daemon's own double fork) escapes it, so
// a peer always runs in the foreground: nginx "daemon off;", pulseaudio --daemonize=no,
// dbus-daemon --nofork, gnome-keyring-daemon --foreground.
//
// Why not PR_SET_PDEATHSIG in each peer: it fires when the thread that forked the peer ends, not
// the process (a peer started by a worker thread would die with that thread), and it reaches the
// peer alone, never the children the peer starts. Why one group for all peers and not one each:
// the watcher leads the group for as long as any peer may live, so the group's number can never
// be reused by someone else's processes, and no list of groups has to be kept up to date.
//
// The group is a background group of the terminal: Ctrl-C reaches the test alone, and the
// watcher then ends the peers. A peer reads /dev/null unless it is given an input of its own.
// The watcher is a child of the test for the test's whole life: a test waits for its own
// children by their ids, never for any child (waitpid(-1) would wait for the watcher too).
#include <chrono>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testpeer {

namespace detail {

// The watcher: in a child forked from a process that may have other threads, so only
// async-signal-safe calls until its end.
[[noreturn]] inline void watchTestProcess(int fromTest, int writingEnd) noexcept
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_NAME, "peer-watcher", 0, 0, 0);
    // Signals a peer may send to its whole group (kill(0, ...)) or a terminal to its groups leave
    // the watcher running: only the test's end ends it.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    for (const int sig : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::sigaction(sig, &ignore, nullptr);
    // Nothing of the test's stays open here: not its copy of the pipe's writing end (closed on its
    // own, as the end-of-file depends on it), not the test's output (ctest waits for that to
    // close), not a peer's pipe.
    ::close(writingEnd);
    if (fromTest > 0)
        ::close_range(0, static_cast<unsigned>(fromTest) - 1, 0);
    ::close_range(static_cast<unsigned>(fromTest) + 1, ~0U, 0);
    char byte;
    for (;;) {
        const ssize_t n = ::read(fromTest, &byte, 1);
        if (n == 0 || (n < 0 && errno != EINTR))
            break;
    }
    ::kill(0, SIGKILL);
    ::_exit(0);
}

} // namespace detail

// The process group of this test process's peers, the watcher started on the first call; -1
// when it could not be started.
inline pid_t peerGroup()
{
    static std::mutex lock;
    static pid_t group = 0;
    const std::lock_guard<std::mutex> hold(lock);
    if (group != 0)
        return group;
    group = -1;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return group;
    const pid_t watcher = ::fork();
    if (watcher == 0)
        detail::watchTestProcess(fds[0], fds[1]);
    ::close(fds[0]);
    if (watcher < 0) {
        ::close(fds[1]);
        return group;
    }
    // As the watcher does itself: the group exists before the first peer joins it.
    ::setpgid(watcher, watcher);
    // fds[1] stays open, never written, until this process ends.
    group = watcher;
    return group;
}

// What a child started by other means (a fork, QProcess's child modifier) runs before its exec
// to join the peers' group; group is peerGroup() taken in the parent. The child ends when it
// cannot join: a peer the watcher cannot end must not start. Async-signal-safe.
inline void joinPeerGroup(pid_t group) noexcept
{
    if (group <= 0 || ::setpgid(0, group) != 0)
        ::_exit(127);
}

// fork() for a stand-in peer made of the test's own code (a game that waits to be killed): 0 in
// the child, which is a peer, the child's pid in the test, -1 when it could not be made.
inline pid_t forkPeer()
{
    const pid_t group = peerGroup();
    if (group <= 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0)
        joinPeerGroup(group);
    else if (pid > 0)
        ::setpgid(pid, group); // as the child does: in the group before the caller signals it
    return pid;
}

// Makes a QProcess start its program as a peer of the test (a template, so that this header
// needs no Qt).
template <typename Process>
void startAsPeer(Process& process)
{
    const pid_t group = peerGroup();
    process.setChildProcessModifier([group] { joinPeerGroup(group); });
}

// Where a peer's standard streams go: a descriptor of the test's that the peer gets in their
// place (the end of a pipe), else a file ("" keeps the test's own). The input is /dev/null
// unless a descriptor is given.
struct Streams {
    int in = -1;
    int out = -1;
    std::string outFile;
    std::string errFile;
};

// Starts argv[0] (looked up in PATH) as a peer with the environment given (the test's own by
// default); its process id, or -1 when it could not be started.
inline pid_t spawn(const std::vector<std::string>& argv, const Streams& streams = {}, char* const* envp = environ)
{
    const pid_t group = peerGroup();
    if (group <= 0 || argv.empty())
        return -1;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.in >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.in, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (streams.out >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.out, 1);
    else if (!streams.outFile.empty())
        posix_spawn_file_actions_addopen(&actions, 1, streams.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!streams.errFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, streams.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, group);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Asks the peer to end with sig, and kills it when it has not ended within the grace time;
// it is waited for either way.
inline void stop(pid_t pid, int sig = SIGTERM, std::chrono::milliseconds grace = std::chrono::milliseconds(5000))
{
    if (pid <= 0)
        return;
    ::kill(pid, sig);
    const auto until = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace testpeer
