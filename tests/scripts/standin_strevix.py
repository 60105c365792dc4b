#!/usr/bin/env python3
"""Stands in for build/bin/strevix in the tests of scripts/run's peers: records what the settings
point it at ($STANDIN_RECORD, JSON), then does what the studio does first with each address: the
SOAP login with the demo password to the channel guide, an RTMP handshake with the ingest."""
import json
import os
import socket
import sys
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

SOAP_PATH = "/axis2/services/authservice.authserviceHttpSoap11Endpoint"
LOGIN = ("<?xml version='1.0' encoding='utf-8'?><soapenv:Envelope "
         "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
         "<ns:authenticateUser xmlns:ns=\"http://authservice.zelmora.com\"><username>demo</username>"
         "<password>strevix-demo</password></ns:authenticateUser></soapenv:Body></soapenv:Envelope>")

data = os.path.join(os.environ["XDG_DATA_HOME"], "Strevix")
record = {"argv": sys.argv[1:]}
settings = os.path.join(data, "strevix_global.xml")
section = ET.parse(settings).getroot().find("global") if os.path.isfile(settings) else None
for key in ("channel_guide_server", "channel_guide_port", "web_host", "output_render_use", "lan_publish_server"):
    element = section.find(key) if section is not None else None
    record[key] = element.text if element is not None else None

if record["channel_guide_server"] and record["channel_guide_port"]:
    url = "http://%s:%s%s" % (record["channel_guide_server"], record["channel_guide_port"], SOAP_PATH)
    request = urllib.request.Request(url, data=LOGIN.encode(), headers={
        "Content-Type": "text/xml; charset=utf-8", "SOAPAction": "\"urn:authenticateUser\""})
    try:
        with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(request, timeout=20) as reply:
            record["login"] = reply.read().decode("utf-8", "replace")
    except OSError as error:
        record["login"] = "failed: %s" % error

if record["lan_publish_server"]:
    where = urllib.parse.urlsplit(record["lan_publish_server"])
    try:
        with socket.create_connection((where.hostname, where.port or 1935), timeout=20) as link:
            link.sendall(b"\x03" + bytes(1536))
            record["handshake"] = link.recv(1).hex()
    except OSError as error:
        record["handshake"] = "failed: %s" % error

with open(os.environ["STANDIN_RECORD"], "w", encoding="utf-8") as f:
    json.dump(record, f)
if os.environ.get("STANDIN_WAIT"):
    # Stays until it is told to end, as the studio does.
    import signal
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(15))
    with open(os.environ["STANDIN_RECORD"] + ".up", "w", encoding="utf-8"):
        pass
    while True:
        signal.pause()
sys.exit(int(os.environ.get("STANDIN_STATUS", "0")))
