#!/usr/bin/env python3
"""The local stand-in of the streaming service, for the tests and for a first run on a machine
without the real one. It listens on a loopback address only (127.0.0.1 unless told another) and speaks what the studio expects:

  POST /axis2/services/authservice.authserviceHttpSoap11Endpoint
       SOAP 1.1 authenticateUser and listChannels (the demo account and its channels)
  GET  /                               any reply (the channel guide's probe)
  GET  /mds/strevix_updates.xml        the update manifest (--manifest FILE, else one that
                                       offers nothing newer than the program)
  GET  /downloads/NAME                 a file of --files DIR (installers and their .sig files)
  GET  /redirect/NAME                  302 to /downloads/NAME
  GET  /trace?...                      the statistics upload (an empty 200)
  GET  /releasenotes, /mds/releasenotes.html      the release-notes page
  GET  /strevix/modules/promo, /strevix/modules/flexui, /channel/NAME, /chat/NAME,
       /myaccount/retrievepassword, /myaccount/launchchannel      simple pages
  POST /chat/NAME?user=U               a chat line of user U to channel NAME (the body, UTF-8
                                       text), as the channel application's chat sends it; the
                                       answer is {"id": N}, the line's number
  GET  /chatlines/NAME?after=N[&wait=0]   the channel's lines after number N as JSON
                                       {"lines": [{"id", "user", "text"}]}; with none yet it
                                       waits up to 20 s for one (not with wait=0)
The application page (/strevix/modules/flexui) is the channel's chat: it shows the lines, sends
what is typed in it, and hands each new line to the studio's page object.

Every request is kept byte for byte in --log-dir as NNNN.req, and listed in requests.log as
"NNNN METHOD TARGET", so that a test can judge the bytes the studio sent.

How it answers is read from the file "mode" in the log folder before each request, lines of
key=value (a test rewrites it between steps):
  soap=normal|slow|fault|listfault|prefixed|garbage|silent|noreturn|empty
  download=normal|slow|nolength|short|silent   (the files of /downloads/)
  delay_ms=N        the wait of the slow modes (default 2000)
slow waits delay_ms before answering as normal; silent reads the request and never answers
(the connection stays open until the client gives up); fault is a 500 with a SOAP fault;
listfault faults listChannels only; prefixed answers with <ns:return>; garbage is a 200 with bytes that are no XML; noreturn is a
200 without a return element; empty lists no channel. nolength sends a download without a
Content-Length (the end of the connection ends it); short announces more than it sends.

Usage: strevix_service.py [--address 127.x.y.z] [--port N] [--port-file F] [--log-dir D] [--files D]
                          [--manifest F] [--tls-cert F --tls-key F]
The port (the one given, or a free one for 0) is written to the port file once the server
accepts connections, and printed as "listening on 127.0.0.1:PORT". When it cannot listen there
(the port is taken) it says so and ends with status 2.
"""
import argparse
import html
import itertools
import json
import os
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
from xml.sax.saxutils import escape

SOAP_PATH = "/axis2/services/authservice.authserviceHttpSoap11Endpoint"
NAMESPACE = "http://authservice.zelmora.com"

# The demo account. The README names it; nothing else about it is secret.
DEMO_USER = "demo"
DEMO_PASSWORD = "strevix-demo"
# Its channels: one it owns, one pro channel, one where it only helps out. The user id before
# the channel id and the ampersand in a full name are what a careless reader gets wrong.
DEMO_CHANNELS = [
    {"userid": "7", "id": "101", "shortName": "demo", "fullName": "Demo Channel",
     "isOwner": "true", "role": "owner", "isPro": "false"},
    {"userid": "7", "id": "102", "shortName": "demo-pro", "fullName": "Demo Pro & Friends",
     "isOwner": "true", "role": "owner", "isPro": "true"},
    {"userid": "7", "id": "103", "shortName": "friends-live", "fullName": "Friends Live",
     "isOwner": "false", "role": "editor", "isPro": "false"},
]

DEFAULT_MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<update>
  <force_update>
    <Version1></Version1>
    <Messagetext></Messagetext>
    <URL></URL>
  </force_update>
  <suggest_update>
    <Version>20.2.61</Version>
    <Messagetext>You have the newest Strevix.</Messagetext>
    <URL></URL>
  </suggest_update>
</update>
"""

ENVELOPE = ("<?xml version='1.0' encoding='utf-8'?>"
            "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<soapenv:Body>{}</soapenv:Body></soapenv:Envelope>")

PAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{title}</title></head>"
        "<body style=\"background:#111;color:#ddd;font-family:sans-serif\"><h1>{title}</h1>"
        "<p>{text}</p></body></html>")

# The promotion strip under the panel's broadcast button is 340 x 59 pixels: one line of title
# and one of text, no scroll bar.
PROMO_PAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{title}</title></head>"
              "<body style=\"margin:0;overflow:hidden;background:#111;color:#ddd;"
              "font:12px sans-serif\"><div style=\"padding:10px 12px\"><b>{title}</b><br>{text}</div>"
              "</body></html>")

# The channel application's stand-in: its chat view (the channel's lines, an edit box and a send
# button), the functions the studio's panel calls (getFlashMovie, switchToView, and on the object
# they give: chatSendMessage, chatLogin, ...) and, when the studio publishes its page object through
# the web channel, the relays back to it. Every line of the channel that the page has not seen
# before goes to the studio as the page's chat would: the user, then the line inside a font element
# (markup of the line's own escaped), except the lines the studio itself handed to chatSendMessage
# (typed in a game, which the studio shows there already). The lines are read with a long poll.
APP_STYLE = """<style>
#chat { position:absolute; left:0; top:0; right:0; bottom:0; display:flex; flex-direction:column;
        font:13px sans-serif; }
#chat-lines { flex:1; overflow-y:auto; margin:0; padding:6px 8px; list-style:none; }
#chat-lines li { padding:2px 0; word-wrap:break-word; }
#chat-lines .user { color:#7fb7ff; font-weight:bold; }
#chat-form { display:flex; padding:6px 8px; background:#1b1b1b; }
#chat-input { flex:1; padding:4px; background:#fff; color:#000; border:1px solid #444; font:13px sans-serif; }
#chat-send { margin-left:6px; }
#other { padding:10px 12px; display:none; }
</style>"""

APP_BODY = """<div id="chat"><ul id="chat-lines"></ul>
<form id="chat-form" autocomplete="off"><input id="chat-input" maxlength="500" placeholder="Say something">
<button id="chat-send" type="submit">Send</button></form></div>
<div id="other"></div>"""

# The studio's view gives every page the web channel's script (QWebChannel) before it runs.
APP_SCRIPT = """<script>
var query = new URLSearchParams(location.search);
var channelName = query.get('channel') || 'demo';
var userName = (query.get('userName') || 'guest').replace(/[<>]/g, '');
var strevixPage = null;
var lastLine = 0;          // the id of the newest line shown
var fromStudio = {};       // ids of the lines the studio sent through chatSendMessage
function chatAddress() { return '/chat/' + encodeURIComponent(channelName); }
function markup(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
             .replace(/"/g, '&quot;').replace(/'/g, '&apos;');
}
function postLine(text, wait, done) {
  var request = new XMLHttpRequest();
  request.open('POST', chatAddress() + '?user=' + encodeURIComponent(userName), !wait);
  request.setRequestHeader('Content-Type', 'text/plain; charset=utf-8');
  if (!wait) request.onloadend = function () { if (done) done(request.status === 200); };
  try { request.send(text); } catch (e) { return null; }
  if (!wait) return null;
  if (request.status !== 200) return null;
  try { return JSON.parse(request.responseText).id; } catch (e) { return null; }
}
function showLines(lines, relay) {
  var list = document.getElementById('chat-lines');
  lines.forEach(function (line) {
    if (line.id <= lastLine) return;
    lastLine = line.id;
    var item = document.createElement('li');
    var who = document.createElement('span');
    who.className = 'user';
    who.textContent = line.user + ': ';
    item.appendChild(who);
    item.appendChild(document.createTextNode(line.text));
    list.appendChild(item);
    // A name with markup would end the studio's user part early: it goes without it.
    if (relay && strevixPage && !fromStudio[line.id])
      strevixPage.Strevix_SendChatMessage(line.user.replace(/[<>]/g, ''),
                                          "<font color='#ffffff'>" + markup(line.text) + '</font>');
  });
  list.scrollTop = list.scrollHeight;
}
// The lines there already when the page opens are shown, not relayed: the studio has them.
function poll(first) {
  var request = new XMLHttpRequest();
  request.open('GET', '/chatlines/' + encodeURIComponent(channelName) + '?after=' + lastLine +
               (first ? '&wait=0' : ''));
  request.onloadend = function () {
    var ok = request.status === 200;
    if (ok) { try { showLines(JSON.parse(request.responseText).lines, !first); } catch (e) { ok = false; } }
    setTimeout(function () { poll(false); }, ok ? 0 : 2000);
  };
  request.send();
}
var app = {
  chatSendMessage: function (text) {
    // The line goes to the channel's chat (answered before this returns); the poll shows it.
    var id = postLine(text, true);
    if (id === null) return 'failed';
    fromStudio[id] = true;
    return 'ok';
  },
  twitterSendMessage: function (text) { return 'ok'; },
  chatLogin: function (user, password) { return 'ok'; },
  twitterIsLoggedIn: function () { return false; },
  openLink: function (link) { if (strevixPage) strevixPage.StrevixLinkClicked(link); }
};
function getFlashMovie(name) { return name === 'Strevix' ? app : undefined; }
function switchToView(view) {
  var texts = {1: 'Promote your channel on the real service.', 2: 'The player of the real service.'};
  document.getElementById('chat').style.display = view === 0 ? 'flex' : 'none';
  var other = document.getElementById('other');
  other.style.display = view === 0 ? 'none' : 'block';
  other.textContent = texts[view] || '';
  document.title = 'view ' + view;
}
document.getElementById('chat-form').addEventListener('submit', function (event) {
  event.preventDefault();
  var input = document.getElementById('chat-input');
  var text = input.value;
  if (!text.trim()) return;
  input.value = '';
  postLine(text, false, function (ok) { if (!ok) input.value = text; });
});
if (typeof QWebChannel !== 'undefined' && typeof qt !== 'undefined') {
  new QWebChannel(qt.webChannelTransport, function (channel) {
    strevixPage = channel.objects.QtExtObject || null;
    document.title = strevixPage ? 'connected' : 'no object';
  });
}
poll(true);
</script>"""

APP_PAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{title}</title>" + APP_STYLE +
            "</head><body style=\"margin:0;background:#111;color:#ddd;font-family:sans-serif\">" +
            APP_BODY + APP_SCRIPT + "</body></html>")

# The chat lines posted to each channel, oldest first: (id, user, text), the ids counting up
# over every channel from 1. A long poll waits on CHAT_POSTED for the next line.
CHAT_LINES = {}
CHAT_LOCK = threading.Lock()
CHAT_POSTED = threading.Condition(CHAT_LOCK)
CHAT_IDS = itertools.count(1)
# How long a long poll of /chatlines/ waits for a line before it answers with none.
CHAT_POLL_SECONDS = 20

COUNTER = itertools.count(1)
COUNTER_LOCK = threading.Lock()


class Config:
    log_dir = None
    files = None
    manifest = None


def read_mode():
    mode = {"soap": "normal", "download": "normal", "delay_ms": "2000"}
    if Config.log_dir:
        try:
            with open(os.path.join(Config.log_dir, "mode"), encoding="utf-8") as f:
                for line in f:
                    key, sep, value = line.strip().partition("=")
                    if sep:
                        mode[key.strip()] = value.strip()
        except OSError:
            pass
    return mode


def keep_request(raw, method, target):
    if not Config.log_dir:
        return
    with COUNTER_LOCK:
        number = next(COUNTER)
        with open(os.path.join(Config.log_dir, "%04d.req" % number), "wb") as f:
            f.write(raw)
        with open(os.path.join(Config.log_dir, "requests.log"), "a", encoding="utf-8") as f:
            f.write("%04d %s %s\n" % (number, method, target))


def xml_unescape(text):
    return html.unescape(text)


def element_text(body, name):
    start = body.find("<" + name + ">")
    end = body.find("</" + name + ">")
    if start < 0 or end < start:
        return None
    return xml_unescape(body[start + len(name) + 2:end])


def channel_list_markup(channels):
    items = "".join(
        "<channel " + " ".join('%s="%s"' % (k, escape(v, {'"': "&quot;"})) for k, v in ch.items()) + "/>"
        for ch in channels)
    return '<channels totalNumberOfChannels="%d">%s</channels>' % (len(channels), items)


def soap_answer(operation, body, mode):
    """(status, content) of a SOAP request."""
    soap = mode["soap"]
    if soap == "fault" or (soap == "listfault" and operation == "listChannels"):
        fault = ("<soapenv:Fault><faultcode>soapenv:Server</faultcode>"
                 "<faultstring>The service is out of order</faultstring></soapenv:Fault>")
        return 500, ENVELOPE.format(fault)
    if soap == "garbage":
        return 200, "\x00\x13<<<not xml at all &&& \xff"
    user = element_text(body, "username")
    password = element_text(body, "password")
    accepted = user == DEMO_USER and password == DEMO_PASSWORD
    tag = "ns:return" if soap == "prefixed" else "return"
    if operation == "authenticateUser":
        inner = "<%s>%s</%s>" % (tag, "true" if accepted else "false", tag)
    elif operation == "listChannels":
        channels = DEMO_CHANNELS if accepted and soap != "empty" else []
        inner = "<%s>%s</%s>" % (tag, escape(channel_list_markup(channels)), tag)
    else:
        return 500, ENVELOPE.format("<soapenv:Fault><faultcode>soapenv:Client</faultcode>"
                                    "<faultstring>unknown operation</faultstring></soapenv:Fault>")
    if soap == "noreturn":
        inner = "<nothing/>"
    response = '<ns:%sResponse xmlns:ns="%s">%s</ns:%sResponse>' % (operation, NAMESPACE, inner, operation)
    return 200, ENVELOPE.format(response)


def page(title, text):
    return PAGE.format(title=html.escape(title), text=html.escape(text))


class Handler(socketserver.StreamRequestHandler):
    def setup(self):
        super().setup()
        self.keep_open = True

    def handle(self):
        try:
            while self.keep_open:
                if not self.one_request():
                    break
        except (ConnectionError, ssl.SSLError, socket.timeout, OSError):
            pass

    def one_request(self):
        raw = b""
        while not raw.endswith(b"\r\n\r\n"):
            line = self.rfile.readline(65537)
            if not line:
                return False
            raw += line
            if raw == b"\r\n" or raw == b"\n":  # stray blank line between requests
                raw = b""
        head = raw.decode("latin-1")
        lines = head.split("\r\n")
        parts = lines[0].split(" ")
        if len(parts) != 3:
            self.reply(400, "text/plain", b"bad request line\n")
            return False
        method, target, _version = parts
        headers = {}
        for line in lines[1:]:
            name, sep, value = line.partition(":")
            if sep:
                headers[name.strip().lower()] = value.strip()
        length = int(headers.get("content-length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        raw += body
        keep_request(raw, method, target)
        if headers.get("connection", "").lower() == "close":
            self.keep_open = False
        mode = read_mode()
        return self.dispatch(method, target, headers, body.decode("latin-1"), mode)

    def reply(self, status, content_type, payload, extra=(), length=True, send=None):
        reasons = {200: "OK", 302: "Found", 400: "Bad Request", 404: "Not Found", 500: "Internal Server Error"}
        out = ["HTTP/1.1 %d %s" % (status, reasons.get(status, "Status")), "Content-Type: " + content_type]
        out += list(extra)
        if length:
            out.append("Content-Length: %d" % len(payload if send is None else send))
        else:
            out.append("Connection: close")
            self.keep_open = False
        self.wfile.write(("\r\n".join(out) + "\r\n\r\n").encode("latin-1"))
        self.wfile.write(payload)
        self.wfile.flush()

    def silent(self):
        # Reads whatever else comes and never answers, until the client gives up.
        self.keep_open = False
        try:
            while self.rfile.read(1):
                pass
        except OSError:
            pass
        return False

    def dispatch(self, method, target, headers, body, mode):
        url = urllib.parse.urlsplit(target)
        path = url.path
        if path == SOAP_PATH and method == "POST":
            if mode["soap"] == "silent":
                return self.silent()
            if mode["soap"] == "slow":
                time.sleep(int(mode["delay_ms"]) / 1000.0)
            action = headers.get("soapaction", "").strip('"')
            operation = action.rpartition(":")[2]
            status, content = soap_answer(operation, body, mode)
            self.reply(status, "text/xml; charset=UTF-8", content.encode("latin-1", "replace"))
            return True
        if path.startswith("/downloads/") or path == "/mds/strevix_updates.xml":
            return self.download(path, mode)
        if path.startswith("/redirect/"):
            location = "/downloads/" + path[len("/redirect/"):]
            self.reply(302, "text/plain", b"moved\n", extra=["Location: " + location])
            return True
        if path == "/trace":
            self.reply(200, "text/plain", b"")
            return True
        if path.startswith("/chat/") and len(path) > len("/chat/") and method == "POST":
            name = urllib.parse.unquote(path[len("/chat/"):])
            query = urllib.parse.parse_qs(url.query)
            user = query.get("user", ["guest"])[0] or "guest"
            line = body.encode("latin-1").decode("utf-8", "replace")
            with CHAT_POSTED:
                number = next(CHAT_IDS)
                CHAT_LINES.setdefault(name, []).append((number, user, line))
                CHAT_POSTED.notify_all()
            self.reply(200, "application/json", json.dumps({"id": number}).encode("utf-8"))
            return True
        if path.startswith("/chatlines/") and len(path) > len("/chatlines/") and method == "GET":
            return self.chat_lines(urllib.parse.unquote(path[len("/chatlines/"):]), url.query)
        if path == "/recordingService":
            # The recording notice after a show; the request itself is kept in the log.
            self.reply(200, "text/plain", b"ok\n")
            return True
        pages = {
            "/": ("Strevix local service", "The stand-in of the streaming service."),
            "/releasenotes": ("Release notes", "Strevix 20.2.61: logging in, channel guide, updates."),
            "/mds/releasenotes.html": ("Release notes", "Strevix 20.2.61: logging in, channel guide, updates."),
            "/strevix/modules/promo": ("Promotions", "Nothing on offer today."),
            "/strevix/modules/flexui": ("Channel", "The channel page of the local service."),
            "/myaccount/retrievepassword": ("Retrieve password", "The demo password is in the README."),
            "/myaccount/launchchannel": ("Launch a channel", "Channels are made on the real service."),
            "/modules/preferences": ("Channel preferences", "The channel's preferences on the local service."),
            "/myaccount/configurechannel": ("Configure channel", "Channels are configured on the real service."),
        }
        if path in pages:
            title, text = pages[path]
            content = page(title, text)
            if path == "/strevix/modules/promo":
                content = PROMO_PAGE.format(title=html.escape(title), text=html.escape(text))
            if path == "/strevix/modules/flexui":
                content = APP_PAGE.replace("{title}", html.escape(title))
            self.reply(200, "text/html; charset=utf-8", content.encode("utf-8"))
            return True
        for prefix, title in (("/channel/", "Channel "), ("/chat/", "Chat of ")):
            if path.startswith(prefix) and len(path) > len(prefix):
                name = urllib.parse.unquote(path[len(prefix):])
                with CHAT_LOCK:
                    lines = list(CHAT_LINES.get(name, [])) if prefix == "/chat/" else []
                text = " | ".join(["Live from the local service."] + [u + ": " + t for _, u, t in lines])
                self.reply(200, "text/html; charset=utf-8", page(title + name, text).encode("utf-8"))
                return True
        self.reply(404, "text/plain", b"not found\n")
        return True

    def chat_lines(self, name, query_text):
        # The channel's lines after the id "after" (0: all), as JSON; with none yet it waits
        # for one up to CHAT_POLL_SECONDS, unless told wait=0.
        query = urllib.parse.parse_qs(query_text)
        try:
            after = int(query.get("after", ["0"])[0])
        except ValueError:
            self.reply(400, "text/plain", b"after is not a number\n")
            return True
        wait = query.get("wait", ["1"])[0] != "0"
        deadline = time.monotonic() + CHAT_POLL_SECONDS
        with CHAT_POSTED:
            while True:
                lines = [{"id": i, "user": u, "text": t} for i, u, t in CHAT_LINES.get(name, []) if i > after]
                left = deadline - time.monotonic()
                if lines or not wait or left <= 0:
                    break
                CHAT_POSTED.wait(left)
        self.reply(200, "application/json", json.dumps({"lines": lines}).encode("utf-8"),
                   extra=["Cache-Control: no-store"])
        return True

    def download(self, path, mode):
        if path == "/mds/strevix_updates.xml":
            content = DEFAULT_MANIFEST.encode("utf-8")
            if Config.manifest:
                with open(Config.manifest, "rb") as f:
                    content = f.read()
        else:
            name = os.path.basename(urllib.parse.unquote(path[len("/downloads/"):]))
            full = os.path.join(Config.files, name) if Config.files and name else None
            if not full or not os.path.isfile(full):
                self.reply(404, "text/plain", b"not found\n")
                return True
            with open(full, "rb") as f:
                content = f.read()
        kind = mode["download"] if path.startswith("/downloads/") else "normal"
        if kind == "silent":
            return self.silent()
        if kind == "slow":
            time.sleep(int(mode["delay_ms"]) / 1000.0)
        if kind == "nolength":
            self.reply(200, "application/octet-stream", content, length=False)
            return False
        if kind == "short":
            # Announces the whole file, sends half of it and ends the connection.
            self.reply(200, "application/octet-stream", content[: len(content) // 2], send=content)
            self.keep_open = False
            return False
        self.reply(200, "application/octet-stream", content)
        return True


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, port, tls):
        self.tls = tls
        super().__init__((address, port), Handler)

    def get_request(self):
        sock, address = self.socket.accept()
        if self.tls:
            sock.settimeout(10)
            try:
                sock = self.tls.wrap_socket(sock, server_side=True)
            except (ssl.SSLError, OSError):
                sock.close()
                raise OSError("handshake failed")
            sock.settimeout(None)
        return sock, address


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--address", default="127.0.0.1", help="a loopback address (127.x.y.z)")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--log-dir")
    parser.add_argument("--files")
    parser.add_argument("--manifest")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()
    Config.log_dir = args.log_dir
    Config.files = args.files
    Config.manifest = args.manifest
    if args.log_dir:
        os.makedirs(args.log_dir, exist_ok=True)
    tls = None
    if args.tls_cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.tls_cert, args.tls_key)
    if not args.address.startswith("127."):
        parser.error("the service listens on loopback addresses only")
    try:
        server = Server(args.address, args.port, tls)
    except OSError as error:
        # Status 2 and this line: what a starter takes for a port another program holds.
        print("strevix_service: cannot listen on %s:%d: %s" % (args.address, args.port, error.strerror),
              file=sys.stderr, flush=True)
        return 2
    port = server.server_address[1]
    if args.port_file:
        part = args.port_file + ".part"
        with open(part, "w", encoding="utf-8") as f:
            f.write("%d\n" % port)
        os.replace(part, args.port_file)
    print("listening on %s:%d" % (args.address, port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
