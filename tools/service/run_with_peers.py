#!/usr/bin/env python3
"""Starts the studio with the local peers of a first run: the stand-in of the streaming service
(strevix_service.py) and an RTMP ingest (nginx with its RTMP module), both on loopback, both
stopped with the program. scripts/run ends here; the tests run it with a stand-in program.

Usage: run_with_peers.py PROGRAM [ARGUMENT...]

The user's settings are PROGRAM's: $XDG_DATA_HOME/Strevix/strevix_global.xml (else
~/.local/share/Strevix/); a fresh user's are copied from the shipped files beside PROGRAM.
Nothing is started, and PROGRAM runs as it is, when STREVIX_LOCAL_SERVICE=0 or when the settings
name a service of their own (said on the terminal). No ingest is started when lan_publish_server
names the user's own RTMP server (any address that this script did not write there).

Each peer is known to be up and ours before PROGRAM starts: its own listening socket holds the
port, and it answers as that peer does (the service its page, nginx an RTMP handshake). A port
held by another program (STREVIX_SERVICE_PORT, STREVIX_INGEST_PORT; 18080 and 19350 unless told)
is named with its holder and the peer takes a free port of its own; the settings are pointed at
the ports that really started. A peer that cannot start is named, and PROGRAM is not started
(exit status 3), the settings left as they were. A peer that ends while PROGRAM runs stops it.
"""
import ctypes
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import time
import urllib.request
import xml.etree.ElementTree as ET

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVICE = os.path.join(TOP, "tools", "service", "strevix_service.py")
NGINX_CONF = os.path.join(TOP, "tools", "rtmp", "nginx-rtmp.conf.in")
ADDRESS = "127.0.0.1"
DEFAULT_SERVICE_PORT = 18080
DEFAULT_INGEST_PORT = 19350
# How long a peer may take to come up on a loaded machine before it counts as failed.
START_SECONDS = 60
# The exit status when a peer cannot be started (the program was not run).
EXIT_PEER_FAILED = 3
# The ingest address this script wrote into the settings last, in the user data folder: an
# address there that is not this one is the user's own server.
INGEST_MARK = "local_ingest_url"


class PeerError(Exception):
    """A peer that could not be started; the text says which and why."""


def say(text):
    print(text, flush=True)


def warn(text):
    print("scripts/run: " + text, file=sys.stderr, flush=True)


# --- who holds a port --------------------------------------------------------------------------

def listening_sockets(port, loopback_only=False):
    """(inode, uid) of each TCP socket listening on port: of 127.0.0.1 alone, or of any address."""
    found = []
    tables = ["/proc/net/tcp"] if loopback_only else ["/proc/net/tcp", "/proc/net/tcp6"]
    for table in tables:
        try:
            with open(table, encoding="ascii") as f:
                next(f)
                for line in f:
                    fields = line.split()
                    if len(fields) < 10 or fields[3] != "0A":
                        continue
                    address, _sep, hex_port = fields[1].partition(":")
                    if int(hex_port, 16) == port and (not loopback_only or address == "0100007F"):
                        found.append((int(fields[9]), int(fields[7])))
        except (OSError, ValueError, StopIteration):
            pass
    return found


def holds_socket(pid, inode):
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                if os.readlink("/proc/%d/fd/%s" % (pid, fd)) == "socket:[%d]" % inode:
                    return True
            except OSError:
                pass
    except OSError:
        pass
    return False


def owns_port(pid, port):
    """Whether the socket listening on 127.0.0.1:port is process pid's own. (The kernel lets no
    other user's socket listen there beside it, nor a wildcard one.)"""
    return any(holds_socket(pid, inode) for inode, _uid in listening_sockets(port, loopback_only=True))


def user_name(uid):
    try:
        import pwd
        return pwd.getpwuid(uid).pw_name
    except (KeyError, ImportError):
        return "uid %d" % uid


def holder(port):
    """Who listens on port, as far as this user may see: the user, and the program when shown."""
    users = sorted({user_name(uid) for _inode, uid in listening_sockets(port)})
    programs = []
    try:
        out = subprocess.run(["ss", "-Hltnp", "sport = :%d" % port], capture_output=True, text=True,
                             timeout=10).stdout
        programs = ["%s, pid %s" % (name, pid) for name, pid in re.findall(r'\("([^"]*)",pid=(\d+)', out)]
    except (OSError, subprocess.SubprocessError):
        pass
    parts = []
    if users:
        parts.append("user " + ", ".join(users))
    if programs:
        parts.append(", ".join(sorted(set(programs))))
    return "; ".join(parts) if parts else "a program this user cannot see"


def port_free(port):
    """Whether a listener of ours could bind port on loopback now (as the peers bind it)."""
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        probe.bind((ADDRESS, port))
        return True
    except OSError:
        return False
    finally:
        probe.close()


def free_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        probe.bind((ADDRESS, 0))
        return probe.getsockname()[1]
    finally:
        probe.close()


def port_setting(name, default):
    text = os.environ.get(name, "")
    if not text:
        return default
    if not text.isdigit() or not 0 < int(text) < 65536:
        raise PeerError("%s=%s is not a port number (1 to 65535)" % (name, text))
    return int(text)


# --- the peers ---------------------------------------------------------------------------------

def die_with_parent():
    # The peers go when this script goes, however it ends; Ctrl-C on the terminal reaches the
    # program alone (a session of their own), which this script then outlives to stop them.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Peer:
    def __init__(self, name, run_dir):
        self.name = name
        self.run_dir = run_dir
        self.process = None
        self.port = 0

    def spawn(self, argv, output):
        with open(os.path.join(self.run_dir, output), "ab") as out:
            return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                    start_new_session=True, preexec_fn=die_with_parent)

    def stop(self):
        if not self.process or self.process.poll() is not None:
            return
        self.process.terminate()
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def start(self, preferred):
        """Starts on preferred, else on a free port of its own; the port it listens on."""
        moved_from = None
        port = preferred
        for _attempt in range(5):
            if not port_free(port):
                if moved_from is None:
                    moved_from = (port, holder(port))
                port = free_port()
                continue
            self.process = self.launch(port)
            outcome = self.wait_ready(port)
            if outcome == "ready":
                self.port = port
                if moved_from:
                    say("Port %d of %s is held by another program (%s): the %s listens on %s:%d instead."
                        % (moved_from[0], ADDRESS, moved_from[1], self.name, ADDRESS, port))
                return port
            self.stop()
            if outcome != "taken":
                raise PeerError("the %s did not start on %s:%d: %s" % (self.name, ADDRESS, port, outcome))
            # Another program took the port between the probe and the start.
            if moved_from is None:
                moved_from = (port, holder(port))
            port = free_port()
        raise PeerError("the %s found no free port of its own on %s" % (self.name, ADDRESS))

    def wait_ready(self, port):
        """"ready" once the peer's own socket listens on port and it answers; "taken" when
        another program held the port; else why it failed."""
        until = time.monotonic() + START_SECONDS
        while time.monotonic() < until:
            if self.process.poll() is not None:
                return "taken" if self.lost_port(port) else self.failure()
            if owns_port(self.process.pid, port) and self.answers(port):
                return "ready"
            time.sleep(0.05)
        return "no answer within %d s" % START_SECONDS


class Service(Peer):
    def __init__(self, run_dir):
        super().__init__("local service", run_dir)

    def launch(self, port):
        self.port_file = os.path.join(self.run_dir, "service.port")
        if os.path.exists(self.port_file):
            os.remove(self.port_file)
        return self.spawn([sys.executable, SERVICE, "--address", ADDRESS, "--port", str(port),
                           "--port-file", self.port_file, "--log-dir", os.path.join(self.run_dir, "log")],
                          "service.out")

    def answers(self, port):
        try:
            with open(self.port_file, encoding="ascii") as f:
                if f.read().strip() != str(port):
                    return False
            with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(
                    "http://%s:%d/" % (ADDRESS, port), timeout=5) as reply:
                return reply.status == 200 and b"Strevix local service" in reply.read()
        except OSError:
            return False

    def lost_port(self, _port):
        return self.process.returncode == 2 and "Address already in use" in self.output()

    def output(self):
        try:
            with open(os.path.join(self.run_dir, "service.out"), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def failure(self):
        lines = self.output().strip().splitlines()
        return "it ended (status %d)%s" % (self.process.returncode, ": " + lines[-1] if lines else "")


class Ingest(Peer):
    def __init__(self, run_dir):
        super().__init__("ingest", run_dir)
        self.error_log = os.path.join(run_dir, "error.log")

    def launch(self, port):
        with open(NGINX_CONF, encoding="utf-8") as f:
            conf = f.read().replace("@DIR@", self.run_dir).replace("@PORT@", str(port))
        with open(os.path.join(self.run_dir, "nginx.conf"), "w", encoding="utf-8") as f:
            f.write(conf)
        self.log_start = os.path.getsize(self.error_log) if os.path.exists(self.error_log) else 0
        nginx = shutil.which("nginx") or "/usr/sbin/nginx"
        return self.spawn([nginx, "-p", self.run_dir, "-e", self.error_log, "-c",
                           os.path.join(self.run_dir, "nginx.conf")], "nginx.out")

    def answers(self, port):
        # An RTMP server answers a version 3 handshake with version 3 and its own 1536 bytes.
        try:
            with socket.create_connection((ADDRESS, port), timeout=5) as link:
                link.sendall(b"\x03" + bytes(1536))
                return link.recv(1) == b"\x03"
        except OSError:
            return False

    def log_text(self):
        try:
            with open(self.error_log, encoding="utf-8", errors="replace") as f:
                f.seek(self.log_start)
                return f.read()
        except OSError:
            return ""

    def lost_port(self, port):
        return re.search(r"bind\(\) to [0-9.]+:%d failed \(98" % port, self.log_text()) is not None

    def failure(self):
        lines = [line for line in self.log_text().splitlines() if "[emerg]" in line or "[alert]" in line]
        if not lines:
            try:
                with open(os.path.join(self.run_dir, "nginx.out"), encoding="utf-8", errors="replace") as f:
                    lines = f.read().strip().splitlines()
            except OSError:
                pass
        return "nginx ended (status %d)%s" % (self.process.returncode, ": " + lines[-1] if lines else "")


def own_run_dir():
    """The peers' folder, only this user's: $XDG_RUNTIME_DIR/strevix-local-service, else one
    in /tmp named after the user's id."""
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if runtime.startswith("/"):
        path = os.path.join(runtime, "strevix-local-service")
    else:
        path = "/tmp/strevix-local-service-%d" % os.getuid()
    try:
        os.mkdir(path, 0o700)
    except FileExistsError:
        pass
    info = os.lstat(path)
    if not stat.S_ISDIR(info.st_mode) or info.st_uid != os.getuid():
        raise PeerError("%s is not a folder of this user's own; remove it or set XDG_RUNTIME_DIR" % path)
    os.chmod(path, 0o700)
    os.makedirs(os.path.join(path, "rec"), exist_ok=True)
    return path


# --- the settings ------------------------------------------------------------------------------

def data_dir():
    data = os.environ.get("XDG_DATA_HOME", "")
    if not data.startswith("/"):
        data = os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(data, "Strevix")


def global_section(path):
    tree = ET.parse(path)
    section = tree.getroot().find("global")
    if section is None:
        raise PeerError("%s has no global section" % path)
    return tree, section


def value(section, key):
    element = section.find(key)
    return (element.text or "") if element is not None else ""


def named_service(settings):
    """The service the settings name, "host:port", or "" when they name none or the local one."""
    if not os.path.isfile(settings):
        return ""
    try:
        _tree, section = global_section(settings)
    except (ET.ParseError, PeerError):
        return ""
    server = section.find("channel_guide_server")
    if server is None or (server.text or "") == ADDRESS:
        return ""
    return "%s:%s" % (server.text or "", value(section, "channel_guide_port") or "80")


def ingest_url(port):
    return "rtmp://%s:%d/live" % (ADDRESS, port)


def own_ingest(data, section, default_port):
    """The user's own RTMP server named by lan_publish_server, or "" when it names none or the
    ingest this script started earlier."""
    configured = value(section, "lan_publish_server")
    if not configured:
        return ""
    try:
        with open(os.path.join(data, INGEST_MARK), encoding="utf-8") as f:
            if configured == f.read().strip():
                return ""
    except OSError:
        # Settings of the time before the mark: the ingest of that time's scripts/run.
        if configured == ingest_url(default_port):
            return ""
    return configured


def point_settings(settings, data, service_port, ingest_port):
    tree, section = global_section(settings)
    base = "%s:%d" % (ADDRESS, service_port)
    values = {
        "channel_guide_server": ADDRESS,
        "channel_guide_balancer": ADDRESS,
        "channel_guide_port": str(service_port),
        "channel_guide_scheme": "http",
        "update_host": base,
        "stats_host": base,
        "web_host": base,
        "recording_host_suffix": ".localhost:%d" % service_port,
    }
    if ingest_port:
        values["output_render_use"] = "true"
        values["lan_publish_server"] = ingest_url(ingest_port)
    for key, text in values.items():
        element = section.find(key)
        if element is None:
            element = ET.SubElement(section, key)
        element.text = text
    part = settings + ".part"
    tree.write(part, encoding="utf-8", xml_declaration=True)
    os.replace(part, settings)
    if ingest_port:
        with open(os.path.join(data, INGEST_MARK), "w", encoding="utf-8") as f:
            f.write(ingest_url(ingest_port) + "\n")


def seed_settings(data, settings, shipped):
    # A fresh user starts from the shipped settings files (all of them, so the program finds
    # their version current and keeps them).
    os.makedirs(data, exist_ok=True)
    if os.path.isfile(settings):
        return
    for name in sorted(os.listdir(shipped)):
        if name == "strevix_global.xml" or (name.startswith("level_") and name.endswith(".xml")):
            if not os.path.exists(os.path.join(data, name)):
                shutil.copy(os.path.join(shipped, name), os.path.join(data, name))


# --- the run -----------------------------------------------------------------------------------

def run_program(argv, peers):
    """Runs the program to its end; stops it when a peer ends under it (its port could then be
    taken by another program, which the program would go on sending to)."""
    program = subprocess.Popen(argv)

    def forward(signum, _frame):
        if program.poll() is None:
            program.send_signal(signum)

    signal.signal(signal.SIGTERM, forward)
    signal.signal(signal.SIGHUP, forward)
    # Ctrl-C reaches the program from the terminal itself; this script waits for it to quit.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    stopping = False
    while True:
        try:
            status = program.wait(timeout=1)
            # A program ended by a signal ends this script with the status a shell gives it.
            return 128 - status if status < 0 else status
        except subprocess.TimeoutExpired:
            pass
        ended = [peer for peer in peers if peer.process.poll() is not None]
        if ended and not stopping:
            warn("the %s ended under Strevix (status %d): Strevix is stopped, as another program could "
                 "take its port %d." % (ended[0].name, ended[0].process.returncode, ended[0].port))
            program.terminate()
            stopping = True


def main(argv):
    if len(argv) < 2:
        warn("usage: run_with_peers.py PROGRAM [ARGUMENT...]")
        return 2
    program = argv[1:]
    data = data_dir()
    settings = os.path.join(data, "strevix_global.xml")
    if os.environ.get("STREVIX_LOCAL_SERVICE", "1") == "0":
        os.execv(program[0], program)
    named = named_service(settings)
    if named:
        # The program itself writes its built-in service there at its first start.
        say("The settings name the service %s (channel_guide_server in %s): no local service or ingest "
            "is started. Without that line the local ones are." % (named, settings))
        os.execv(program[0], program)
    peers = []
    try:
        service_port = port_setting("STREVIX_SERVICE_PORT", DEFAULT_SERVICE_PORT)
        default_ingest = port_setting("STREVIX_INGEST_PORT", DEFAULT_INGEST_PORT)
        seed_settings(data, settings, os.path.dirname(os.path.abspath(program[0])))
        _tree, section = global_section(settings)
        users_ingest = own_ingest(data, section, default_ingest)
        run_dir = own_run_dir()
        service = Service(run_dir)
        peers.append(service)
        service.start(service_port)
        ingest_port = 0
        if not users_ingest:
            ingest = Ingest(run_dir)
            peers.append(ingest)
            ingest_port = ingest.start(default_ingest)
        point_settings(settings, data, service.port, ingest_port)
    except KeyboardInterrupt:
        for peer in peers:
            peer.stop()
        return 130
    except (PeerError, OSError, ET.ParseError) as error:
        for peer in peers:
            peer.stop()
        warn("%s; Strevix is not started. (STREVIX_LOCAL_SERVICE=0 starts it without the local peers.)"
             % error)
        return EXIT_PEER_FAILED
    say("Local service on http://%s:%d (demo account: demo / strevix-demo), %s"
        % (ADDRESS, service.port, "ingest on " + ingest_url(ingest_port) if ingest_port
           else "publishing to your own server " + users_ingest))
    try:
        return run_program(program, peers)
    finally:
        for peer in peers:
            peer.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
