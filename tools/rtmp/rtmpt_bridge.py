#!/usr/bin/env python3
"""RTMPT test bridge: speaks the HTTP tunnel (open, send, idle, close) on a loopback port and
forwards each session's bytes to a plain RTMP server on another loopback port, which still
judges every byte. Replies carry the one-byte polling interval (0x01) before the data.

Usage: rtmpt_bridge.py --target-port N [--port-file F]
The port it listens on is written to the port file (or stdout) once it accepts requests.
"""
import argparse
import http.server
import itertools
import select
import socket
import socketserver
import sys
import threading

SESSIONS = {}
LOCK = threading.Lock()
IDS = itertools.count(1)
TARGET = ("127.0.0.1", 0)


def drain(sock, wait):
    """What the server has sent, waiting at most `wait` seconds for the first byte."""
    data = b""
    timeout = wait
    while True:
        ready, _, _ = select.select([sock], [], [], timeout)
        if not ready:
            return data
        chunk = sock.recv(65536)
        if not chunk:
            return data
        data += chunk
        timeout = 0.005


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, body, status=200):
        self.send_response(status)
        self.send_header("Content-Type", "application/x-fcs")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length > 0 else b""
        parts = [p for p in self.path.split("/") if p]
        if not parts:
            return self.reply(b"", 404)
        kind = parts[0]
        if kind == "open":
            sock = socket.create_connection(TARGET)
            sid = str(next(IDS))
            with LOCK:
                SESSIONS[sid] = sock
            return self.reply(sid.encode() + b"\n")
        if len(parts) < 3:
            return self.reply(b"", 404)
        with LOCK:
            sock = SESSIONS.get(parts[1])
        if sock is None:
            return self.reply(b"", 404)
        try:
            if kind == "send":
                # The open request's single zero byte is not RTMP; every later body is.
                sock.sendall(body)
                return self.reply(b"\x01" + drain(sock, 0.05))
            if kind == "idle":
                return self.reply(b"\x01" + drain(sock, 0.05))
            if kind == "close":
                with LOCK:
                    SESSIONS.pop(parts[1], None)
                sock.close()
                return self.reply(b"\x00")
        except OSError:
            with LOCK:
                SESSIONS.pop(parts[1], None)
            return self.reply(b"", 404)
        return self.reply(b"", 404)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global TARGET
    parser = argparse.ArgumentParser()
    parser.add_argument("--target-port", type=int, required=True)
    parser.add_argument("--port-file")
    args = parser.parse_args()
    TARGET = ("127.0.0.1", args.target_port)
    server = Server(("127.0.0.1", 0), Handler)
    port = str(server.server_address[1])
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write(port)
        import os
        os.replace(args.port_file + ".tmp", args.port_file)
    else:
        print(port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
