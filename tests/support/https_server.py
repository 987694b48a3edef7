#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the update tests.

    https_server.py <work-folder>

It makes a throwaway certificate authority and a server certificate for the
Quarlin host names with openssl, listens on a free port and writes
"<port>" to <work-folder>/ready when it accepts connections. The CA certificate
is <work-folder>/ca.pem.

Replies come from <work-folder>/routes.json, read again on every request:
    { "/path": { "file": "name in work folder", "status": 200,
                 "location": "...", "chunk": 65536, "delay_ms": 0,
                 "length": <Content-Length to declare, default the file's size> } }
Unknown paths get 404. Every request is appended to <work-folder>/requests.log as
"<Host header> <path>".
"""

import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time

HOSTS = ["updates.quarlin.com", "dl.quarlin.com", "www.quarlin.com", "other.example"]


def make_certificates(folder):
    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Quarlin test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=updates.quarlin.com")
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=" + ",".join("DNS:" + h for h in HOSTS) + "\n")
        ext.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    folder = "."
    log_lock = threading.Lock()

    def log_message(self, *args):
        pass

    def do_GET(self):
        with Handler.log_lock:
            with open(os.path.join(self.folder, "requests.log"), "a") as log:
                log.write("%s %s\n" % (self.headers.get("Host", ""), self.path))

        try:
            with open(os.path.join(self.folder, "routes.json")) as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}

        route = routes.get(self.path)
        if route is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return

        status = route.get("status", 200)
        body = b""
        if "file" in route:
            with open(os.path.join(self.folder, route["file"]), "rb") as f:
                body = f.read()

        self.send_response(status)
        if "location" in route:
            self.send_header("Location", route["location"])
        self.send_header("Content-Length", str(route.get("length", len(body))))
        self.end_headers()

        chunk = route.get("chunk", 65536)
        delay = route.get("delay_ms", 0) / 1000.0
        try:
            for start in range(0, len(body), chunk):
                self.wfile.write(body[start:start + chunk])
                self.wfile.flush()
                if delay:
                    time.sleep(delay)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        if "length" in route:
            self.close_connection = True


def main():
    folder = os.path.abspath(sys.argv[1])
    make_certificates(folder)
    Handler.folder = folder

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)

    ready = os.path.join(folder, "ready")
    with open(ready + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(ready + ".tmp", ready)

    # Ends with its parent: a test that dies leaves no server behind.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
