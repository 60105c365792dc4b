#!/usr/bin/env python3
"""The local upload service for the tests: takes multipart/form-data POSTs on 127.0.0.1,
parses each body with Python's email parser and keeps what it found.

    upload_server.py <folder> <mode>
mode: "ok" answers 200 "OK"; "fail:N" answers 500 "error" to the first N posts, then 200
"OK"; "silent" reads the request and never answers; "answer:CODE:N" answers status CODE with N
bytes of text broken by control characters (no body for 204).
Writes the port it listens on to <folder>/port once ready; post n is kept as <folder>/post<n>.json
(the fields, the file's name and Content-Type, the request's Content-Length) and
<folder>/post<n>.bin (the file's bytes).
"""
import email
import email.policy
import http.server
import json
import os
import sys
import time

folder, mode = sys.argv[1], sys.argv[2]
count = 0


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        global count
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        head = ("Content-Type: " + self.headers.get("Content-Type", "") + "\r\n\r\n").encode()
        message = email.message_from_bytes(head + body, policy=email.policy.HTTP)
        record = {"path": self.path, "content_length": length, "fields": {}, "user_agent": self.headers.get("User-Agent", "")}
        data = b""
        for part in message.iter_parts():
            name = part.get_param("name", header="content-disposition")
            if part.get_filename() is not None:
                record["file_field"] = name
                record["filename"] = part.get_filename()
                record["file_type"] = part.get_content_type()
                data = part.get_payload(decode=True) or b""
            else:
                record["fields"][name] = part.get_payload(decode=True).decode()
        record["multipart"] = message.is_multipart()
        count += 1
        with open(os.path.join(folder, "post%d.bin" % count), "wb") as f:
            f.write(data)
        with open(os.path.join(folder, "post%d.json" % count), "w") as f:
            json.dump(record, f)
        if mode == "silent":
            time.sleep(3600)
            return
        if mode.startswith("answer:"):
            _, code, size = mode.split(":")
            answer = (b"line\x01\r\n" * (int(size) // 7 + 1))[: int(size)]
            self.send_response(int(code))
            if int(code) != 204:
                self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            if int(code) != 204:
                self.wfile.write(answer)
            return
        failing = mode.startswith("fail:") and count <= int(mode[5:])
        answer = b"error" if failing else b"OK"
        self.send_response(500 if failing else 200)
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
