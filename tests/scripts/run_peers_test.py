#!/usr/bin/env python3
"""scripts/run's peers (tools/service/run_with_peers.py) against ports another user holds, settings
of earlier runs, the user's own ingest and a peer that cannot start. The program is a stand-in
that records what it is pointed at and logs in there as the studio would.

Usage: run_peers_test.py SOURCE_DIR WORK_DIR [unittest arguments]"""
import json
import os
import re
import signal
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2])
RUNNER = os.path.join(SOURCE, "tools", "service", "run_with_peers.py")
STANDIN = os.path.join(SOURCE, "tests", "scripts", "standin_strevix.py")
SHIPPED = os.path.join(SOURCE, "resources", "defaults")

# A listener of another user: it takes a free loopback port, says which, and reports every
# connection and every byte it is sent.
LISTENER = r"""
import socket, sys, threading
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
print("port", server.getsockname()[1], flush=True)
def serve(link):
    print("connection", flush=True)
    while True:
        chunk = link.recv(65536)
        if not chunk:
            break
        print("got", chunk.hex(), flush=True)
while True:
    link, _ = server.accept()
    threading.Thread(target=serve, args=(link,), daemon=True).start()
"""


def as_other_user():
    # As root the listener runs as nobody; otherwise it is at least not the runner's child.
    if os.getuid() == 0:
        return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"], "user nobody"
    return [], None


class Listener:
    def __init__(self):
        prefix, self.user = as_other_user()
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        self.process = subprocess.Popen(prefix + [python, "-c", LISTENER], stdout=subprocess.PIPE,
                                        text=True)
        words = self.process.stdout.readline().split()
        assert words and words[0] == "port", "the listener did not start"
        self.port = int(words[1])

    def received(self):
        """What it was sent, once stopped."""
        self.process.terminate()
        out = self.process.communicate()[0]
        return [line for line in out.splitlines() if line]


def listening(port):
    with socket.socket() as probe:
        probe.settimeout(5)
        return probe.connect_ex(("127.0.0.1", port)) == 0


class RunWithPeers(unittest.TestCase):
    def setUp(self):
        os.makedirs(WORK, exist_ok=True)
        self.dir = tempfile.mkdtemp(prefix="run-peers-", dir=WORK)
        self.data = os.path.join(self.dir, "data", "Strevix")
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin)
        for name in os.listdir(SHIPPED):
            shutil.copy(os.path.join(SHIPPED, name), self.bin)
        self.program = os.path.join(self.bin, "strevix")
        shutil.copy(STANDIN, self.program)
        runtime = os.path.join(self.dir, "runtime")
        os.mkdir(runtime, 0o700)
        self.record = os.path.join(self.dir, "record.json")
        self.env = dict(os.environ, XDG_DATA_HOME=os.path.join(self.dir, "data"), XDG_RUNTIME_DIR=runtime,
                        STANDIN_RECORD=self.record)
        for name in ("STREVIX_LOCAL_SERVICE", "STREVIX_SERVICE_PORT", "STREVIX_INGEST_PORT"):
            self.env.pop(name, None)
        self.listeners = []

    def tearDown(self):
        for listener in self.listeners:
            if listener.process.poll() is None:
                listener.process.kill()
                listener.process.communicate()
        if not os.environ.get("STREVIX_KEEP_PEER_DIR"):
            shutil.rmtree(self.dir, ignore_errors=True)

    def hostile(self):
        listener = Listener()
        self.listeners.append(listener)
        return listener

    def run_script(self, *arguments, env=None):
        result = subprocess.run([sys.executable, RUNNER, self.program] + list(arguments), env=env or self.env,
                                capture_output=True, text=True, timeout=240)
        self.output = result.stdout + result.stderr
        return result.returncode

    def recorded(self):
        with open(self.record, encoding="utf-8") as f:
            return json.load(f)

    def write_settings(self, values):
        os.makedirs(self.data, exist_ok=True)
        path = os.path.join(self.data, "strevix_global.xml")
        with open(os.path.join(SHIPPED, "strevix_global.xml"), encoding="utf-8") as f:
            text = f.read()
        extra = "".join("<%s>%s</%s>" % (key, value, key) for key, value in values.items())
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace("<global>", "<global>" + extra, 1))
        return path

    def assert_pointed_at_own_peers(self, record, taken):
        port = int(record["channel_guide_port"])
        ingest = int(record["lan_publish_server"].rsplit(":", 1)[1].split("/")[0])
        self.assertNotIn(port, taken)
        self.assertNotIn(ingest, taken)
        self.assertEqual(record["channel_guide_server"], "127.0.0.1")
        self.assertEqual(record["web_host"], "127.0.0.1:%d" % port)
        self.assertEqual(record["output_render_use"], "true")
        self.assertIn("<return>true</return>", record["login"])  # our service knew the demo account
        self.assertEqual(record["handshake"], "03")
        self.assertIn("Local service on http://127.0.0.1:%d" % port, self.output)
        self.assertIn("ingest on rtmp://127.0.0.1:%d/live" % ingest, self.output)
        # The peers stopped with the program.
        self.assertFalse(listening(port))
        self.assertFalse(listening(ingest))
        return port, ingest

    def assert_told_about(self, listener, peer):
        self.assertIn("Port %d of 127.0.0.1 is held by another program" % listener.port, self.output)
        if listener.user:
            self.assertIn(listener.user, self.output)
        self.assertIn("the %s listens on 127.0.0.1:" % peer, self.output)

    def test_ports_held_by_another_user_get_none_of_the_login(self):
        service, ingest = self.hostile(), self.hostile()
        self.env.update(STREVIX_SERVICE_PORT=str(service.port), STREVIX_INGEST_PORT=str(ingest.port))
        self.assertEqual(self.run_script("-autogolive"), 0, self.output)
        record = self.recorded()
        self.assertEqual(record["argv"], ["-autogolive"])
        self.assert_pointed_at_own_peers(record, {service.port, ingest.port})
        self.assert_told_about(service, "local service")
        self.assert_told_about(ingest, "ingest")
        self.assertEqual(service.received(), [])
        self.assertEqual(ingest.received(), [])

    def test_settings_of_an_earlier_start_are_pointed_at_this_one(self):
        # An earlier start (of the script before it checked its peers, so without the mark of
        # its ingest) left the settings on ports that another user holds now.
        service, ingest = self.hostile(), self.hostile()
        self.env.update(STREVIX_SERVICE_PORT=str(service.port), STREVIX_INGEST_PORT=str(ingest.port))
        self.write_settings({"channel_guide_server": "127.0.0.1", "channel_guide_port": service.port,
                             "web_host": "127.0.0.1:%d" % service.port, "output_render_use": "true",
                             "lan_publish_server": "rtmp://127.0.0.1:%d/live" % ingest.port,
                             "user_name": "someone"})
        self.assertEqual(self.run_script(), 0, self.output)
        _port, own = self.assert_pointed_at_own_peers(self.recorded(), {service.port, ingest.port})
        # What the settings held beside the addresses is kept.
        with open(os.path.join(self.data, "strevix_global.xml"), encoding="utf-8") as f:
            self.assertIn("<user_name>someone</user_name>", f.read())
        # The next start knows that ingest for the script's own, and points past it again.
        with open(os.path.join(self.data, "local_ingest_url"), encoding="utf-8") as f:
            self.assertEqual(f.read().strip(), "rtmp://127.0.0.1:%d/live" % own)
        self.assertEqual(self.run_script(), 0, self.output)
        self.assert_pointed_at_own_peers(self.recorded(), {service.port, ingest.port})
        self.assertEqual(service.received(), [])
        self.assertEqual(ingest.received(), [])

    def test_the_users_own_ingest_is_kept(self):
        own = "rtmp://127.0.0.1:%d/live" % self.hostile().port  # a server of the user's own
        self.write_settings({"output_render_use": "true", "lan_publish_server": own})
        self.assertEqual(self.run_script(), 0, self.output)
        record = self.recorded()
        self.assertEqual(record["lan_publish_server"], own)
        self.assertIn("<return>true</return>", record["login"])
        self.assertIn("publishing to your own server " + own, self.output)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "runtime", "strevix-local-service", "nginx.conf")))

    def test_a_peer_that_cannot_start_stops_the_run(self):
        fake = os.path.join(self.dir, "fake-nginx")
        os.makedirs(fake)
        with open(os.path.join(fake, "nginx"), "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\necho 'nginx: [emerg] dlopen() of the rtmp module failed' >&2\nexit 1\n")
        os.chmod(os.path.join(fake, "nginx"), 0o755)
        self.env["PATH"] = fake + os.pathsep + self.env["PATH"]
        settings = self.write_settings({"user_name": "someone"})
        with open(settings, "rb") as f:
            before = f.read()
        self.assertEqual(self.run_script(), 3, self.output)
        self.assertFalse(os.path.exists(self.record), "the program was started")
        self.assertIn("the ingest did not start", self.output)
        self.assertIn("dlopen() of the rtmp module failed", self.output)
        with open(settings, "rb") as f:
            self.assertEqual(f.read(), before)
        with open(os.path.join(self.dir, "runtime", "strevix-local-service", "service.port"), encoding="ascii") as f:
            self.assertFalse(listening(int(f.read())))  # the service that did start is stopped

    def test_a_folder_of_another_user_is_not_used(self):
        if os.getuid() != 0:
            self.skipTest("a folder of another user needs root to make")
        folder = os.path.join(self.dir, "runtime", "strevix-local-service")
        os.mkdir(folder, 0o777)
        os.chown(folder, 65534, 65534)
        self.assertEqual(self.run_script(), 3, self.output)
        self.assertIn("is not a folder of this user's own", self.output)
        self.assertFalse(os.path.exists(self.record))

    def test_a_peer_that_ends_under_the_program_stops_it(self):
        runner = subprocess.Popen([sys.executable, RUNNER, self.program], env=dict(self.env, STANDIN_WAIT="1"),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            until = time.monotonic() + 120
            while not os.path.exists(self.record + ".up") and runner.poll() is None and time.monotonic() < until:
                time.sleep(0.05)
            port = int(self.recorded()["channel_guide_port"])
            holders = subprocess.run(["ss", "-Hltnp", "sport = :%d" % port], capture_output=True, text=True).stdout
            os.kill(int(re.search(r"pid=(\d+)", holders).group(1)), signal.SIGKILL)
            self.assertEqual(runner.wait(timeout=120), 15)
        finally:
            if runner.poll() is None:
                runner.kill()
            output = runner.communicate()[0]
        self.assertIn("the local service ended under Strevix", output)
        self.assertIn("as another program could take its port %d" % port, output)

    def test_no_peers_when_told_or_when_another_service_is_named(self):
        cases = [
            ("STREVIX_LOCAL_SERVICE=0", {"STREVIX_LOCAL_SERVICE": "0"}, {}, None),
            ("another service", {}, {"channel_guide_server": "guide.example", "channel_guide_port": "8080"},
             "The settings name the service guide.example:8080"),
        ]
        for name, environment, values, note in cases:
            with self.subTest(name):
                if os.path.exists(self.record):
                    os.remove(self.record)
                settings = self.write_settings(values)
                with open(settings, "rb") as f:
                    before = f.read()
                self.assertEqual(self.run_script(env=dict(self.env, STANDIN_STATUS="7", **environment)), 7,
                                 self.output)
                self.assertNotIn("Local service", self.output)
                if note:
                    self.assertIn(note, self.output)
                with open(settings, "rb") as f:
                    self.assertEqual(f.read(), before)
                self.assertTrue(os.path.exists(self.record))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
