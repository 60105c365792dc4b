#include "os/SystemHelpers.h"
#include "os/HostPort.h"
#include "os/Thread.h"

#include "os/OsLog.h"

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <ifaddrs.h>
#include <malloc.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace os {
namespace {

std::atomic<bool> g_modernApis{true};

std::string autostartFile(const std::string& configHome)
{
    std::string base = configHome;
    if (base.empty()) {
        if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
            base = xdg;
        else if (const char* home = std::getenv("HOME"))
            base = std::string(home) + "/.config";
        else
            return {};
    }
    return base + "/autostart/strevix.desktop";
}

std::string osReleaseName()
{
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            std::string value = line.substr(12);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return value;
        }
    }
    return "Linux";
}

std::uint32_t toKb(unsigned long long bytes)
{
    return static_cast<std::uint32_t>(bytes / 1024);
}

} // namespace

bool isWindowsVersion6() { return g_modernApis.load(); }
bool isWindowsVistaOrLater() { return g_modernApis.load(); }
void setModernPlatformApis(bool on) { g_modernApis.store(on); }

std::string getOsVersionString()
{
    utsname name{};
    if (uname(&name) != 0)
        return "Unknown";
    std::string text = osReleaseName();
    text += " (kernel ";
    text += name.release;
    text += ")";
    text += sizeof(void*) == 8 ? ", 64-bit" : ", 32-bit";
    return text;
}

bool isWaylandSession()
{
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return (type && std::strcmp(type, "wayland") == 0) || (display && *display);
}

bool isDwmCompositionEnabled() { return false; }
bool setDwmComposition(bool) { return false; }

bool isAutostartEnabled(const std::string& configHome)
{
    const std::string file = autostartFile(configHome);
    struct stat info{};
    return !file.empty() && stat(file.c_str(), &info) == 0 && info.st_size > 0;
}

void setAutostart(bool on, const std::string& executable, const std::string& configHome)
{
    const std::string file = autostartFile(configHome);
    if (file.empty())
        return;
    ::unlink(file.c_str());
    if (!on)
        return;
    const std::string folder = file.substr(0, file.rfind('/'));
    const std::string parent = folder.substr(0, folder.rfind('/'));
    ::mkdir(parent.c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    // Exec keys quote their argument; a quote or backslash in the path is escaped.
    std::string quoted;
    for (char c : executable) {
        if (c == '"' || c == '\\' || c == '`' || c == '$')
            quoted += '\\';
        quoted += c;
    }
    std::ofstream out(file, std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nName=Zelmora Strevix\nExec=\"" << quoted
        << "\" -aurotun\nX-GNOME-Autostart-enabled=true\n";
}

void savePowerScheme() { osLog("savePowerScheme: no power scheme to switch on this platform"); }
void restorePowerScheme() { osLog("restorePowerScheme: no power scheme to restore on this platform"); }

namespace {

// The name of the interface that holds the local address (empty when none does).
std::string interfaceWithAddress(const sockaddr_storage& local)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    std::string name;
    for (ifaddrs* entry = list; entry && name.empty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != local.ss_family)
            continue;
        if (local.ss_family == AF_INET) {
            if (reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr ==
                reinterpret_cast<const sockaddr_in*>(&local)->sin_addr.s_addr)
                name = entry->ifa_name;
        } else if (local.ss_family == AF_INET6) {
            if (std::memcmp(&reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr,
                            &reinterpret_cast<const sockaddr_in6*>(&local)->sin6_addr, sizeof(in6_addr)) == 0)
                name = entry->ifa_name;
        }
    }
    freeifaddrs(list);
    return name;
}

} // namespace

bool getServiceRouteMacAddress(const std::string& host, std::string& mac)
{
    mac.clear();
    const std::vector<SocketAddress> targets = resolveHost(host, 80, SOCK_DGRAM);
    std::string interfaceName;
    bool routed = false;
    // Each address in turn, IPv6 and IPv4 alike, until one has a route.
    for (const SocketAddress& target : targets) {
        // Connecting a datagram socket sends nothing; it only asks the kernel for the route.
        const int fd = ::socket(target.family(), SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        routed = ::connect(fd, reinterpret_cast<const sockaddr*>(&target.address), target.length) == 0 &&
                 ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
        ::close(fd);
        if (!routed)
            continue;
        interfaceName = interfaceWithAddress(local);
        break;
    }
    if (!routed)
        return false;
    if (interfaceName.empty() || interfaceName.find('/') != std::string::npos)
        return true;

    std::ifstream in("/sys/class/net/" + interfaceName + "/address");
    std::string address;
    if (std::getline(in, address)) {
        for (char& c : address)
            if (c == ':')
                c = '-';
        mac = address;
    }
    return true;
}

bool releaseFreeHeapPages()
{
    return ::malloc_trim(0) != 0;
}

void getMemoryInfo(MemoryInfo& info)
{
    info = MemoryInfo{};
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        unsigned long value = 0;
        if (std::sscanf(line.c_str(), "VmRSS: %lu", &value) == 1)
            info.processWorkingSetKb = static_cast<std::uint32_t>(value);
        else if (std::sscanf(line.c_str(), "RssAnon: %lu", &value) == 1)
            info.processPrivateKb = static_cast<std::uint32_t>(value);
    }
    struct sysinfo system{};
    if (sysinfo(&system) == 0) {
        const unsigned long long unitBytes = system.mem_unit ? system.mem_unit : 1;
        info.totalPhysicalKb = toKb(system.totalram * unitBytes);
        info.availablePhysicalKb = toKb((system.freeram + system.bufferram) * unitBytes);
        info.totalVirtualKb = info.totalPhysicalKb;
        rlimit limit{};
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            info.totalVirtualKb = toKb(limit.rlim_cur);
        const std::uint32_t used = info.processWorkingSetKb;
        info.availableVirtualKb = info.totalVirtualKb > used ? info.totalVirtualKb - used : 0;
    }
}

bool isOpenableUrl(const std::string& target)
{
    auto startsWith = [&](const char* prefix) {
        const std::size_t n = std::strlen(prefix);
        if (target.size() <= n)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(target[i])) != prefix[i])
                return false;
        return true;
    };
    if (!startsWith("http://") && !startsWith("https://"))
        return false;
    for (unsigned char c : target)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

bool openUrl(const char* target)
{
    if (!target || !isOpenableUrl(target)) {
        osLog("openUrl: refused a link that is not http or https");
        return false;
    }
    char program[] = "xdg-open";
    std::string link = target;
    char* argv[] = {program, link.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) {
        osLog("openUrl: xdg-open could not be started");
        return false;
    }
    // xdg-open may wait for the browser: reap it on the side so the caller never blocks.
    startReportedThread([child] {
        int status = 0;
        ::waitpid(child, &status, 0);
    }).detach();
    return true;
}

bool runForOutput(const std::vector<std::string>& arguments, std::string& output, int timeoutMs)
{
    output.clear();
    if (arguments.empty())
        return false;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool inTime = true;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable {pipeFds[0], POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&readable, 1, static_cast<int>(left.count()) + 1) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            inTime = false;
            break;
        }
        char chunk[4096];
        const ssize_t n = ::read(pipeFds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the end of its output
        output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    // A program that closed its output may still run: it gets what is left of the time.
    if (inTime && ::waitpid(child, nullptr, WNOHANG) == 0) {
        const int exited = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd done {exited, POLLIN, 0};
        inTime = exited >= 0 && left.count() > 0 && ::poll(&done, 1, static_cast<int>(left.count()) + 1) == 1;
        if (exited >= 0)
            ::close(exited);
    }
    if (!inTime)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return inTime;
}

std::string wideToAnsi(const std::wstring& text)
{
    std::string result;
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    for (wchar_t c : text) {
        const std::size_t n = std::wcrtomb(buffer, c, &state);
        if (n == static_cast<std::size_t>(-1))
            result += '?';
        else
            result.append(buffer, n);
    }
    return result;
}

} // namespace os
