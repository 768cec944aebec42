#!/usr/bin/env python3
"""A forward proxy for pelkor's tests: it serves CONNECT only, over TLS when given a certificate.

  connect_proxy.py --record LOG [--cert PEM --key KEY] [--host H] [--port P]
      Listens (port 0 by default) and prints the chosen port as the first line on
      standard output.  Runs until it is killed.

LOG gets one line per event, flushed at once:
  connect HOST:PORT     a CONNECT request, before the tunnel is opened
  tls_error TEXT        a client's TLS handshake that failed
The tunnel carries bytes both ways unchanged; any other method gets 405.
"""

import argparse
import select
import socket
import socketserver
import ssl
import threading

import local_server

MAX_HEAD_BYTES = 1 << 16


class Recorder:
    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8")
        self._lock = threading.Lock()

    def write(self, line):
        with self._lock:
            self._file.write(line.replace("\n", " ") + "\n")
            self._file.flush()


def read_head(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        if len(data) > MAX_HEAD_BYTES:
            return None, b""
        chunk = sock.recv(4096)
        if not chunk:
            return None, b""
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    return head.decode("latin-1"), rest


def relay(client, upstream):
    """Copies bytes both ways until either side closes.  A TLS socket may hold
    decrypted bytes that select cannot see, so those are taken first."""
    while True:
        pending = getattr(client, "pending", lambda: 0)()
        readable = [client] if pending else select.select([client, upstream], [], [],
                                                          local_server.IDLE_TIMEOUT)[0]
        if not readable:
            return
        for source in readable:
            target = upstream if source is client else client
            data = source.recv(65536)
            if not data:
                return
            target.sendall(data)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        server = self.server
        sock = self.request
        if server.tls is not None:
            try:
                sock = local_server.accept_tls(server.tls, sock)
            except (ssl.SSLError, OSError) as error:
                server.recorder.write(f"tls_error {error}")
                return
        try:
            sock.settimeout(local_server.IDLE_TIMEOUT)
            head, rest = read_head(sock)
            if head is None:
                return
            method, _, target = head.split("\r\n")[0].partition(" ")
            target = target.partition(" ")[0]
            if method != "CONNECT":
                sock.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                return
            server.recorder.write(f"connect {target}")
            host, _, port = target.rpartition(":")
            upstream = socket.create_connection((host.strip("[]"), int(port)),
                                                timeout=local_server.HANDSHAKE_TIMEOUT)
            with upstream:
                sock.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                upstream.settimeout(None)
                sock.settimeout(None)
                if rest:
                    upstream.sendall(rest)
                relay(sock, upstream)
        except (OSError, ValueError):
            pass
        finally:
            local_server.close_quietly(sock)


def main():
    parser = argparse.ArgumentParser(description="CONNECT proxy for tests")
    parser.add_argument("--record", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    arguments = parser.parse_args()
    tls = None
    if arguments.cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(arguments.cert, arguments.key)
    server = local_server.Server((arguments.host, arguments.port), Handler)
    server.tls = tls
    server.recorder = Recorder(arguments.record)
    local_server.serve(server)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
