#!/usr/bin/env python3
"""A scripted HTTPS stand-in for an ntfy server, for pelkor's tests and demo.

  ntfy_stub.py serve --script ANSWERS.json --cert PEM --key KEY --record LOG [--host H] [--port P]
      Listens (port 0 by default) and prints the chosen port as the first line on
      standard output.  Runs until it is killed.
  ntfy_stub.py show --record LOG
      Prints what the server received, with credentials masked.

ANSWERS.json is a list of answers, used in order; past the end the last one
repeats.  An answer is an object whose keys are all optional:

  status    HTTP status code (200)
  headers   [[name, value], ...] extra header fields, sent in this order
  body      body text ("")
  filler    number of "x" bytes appended to the body (0)
  delay     seconds to wait after the request before answering (0)
  interval  seconds between bytes for the "slow" action (0.05)
  action    respond | close_before_headers | close_after_headers | hang | slow | endless

Texts are taken as Latin-1, so "\\u00XX" escapes stand for single raw bytes.

LOG gets one JSON object per line, flushed at once:
  {"kind": "request", "connection": N, "at": monotonic seconds, "method": ..., "target": ...,
   "version": ..., "headers": [[name, value or null], ...], "body": base64, "head": base64}
  {"kind": "tls_error", "connection": N, "at": ..., "error": text}
Header names keep their case and order; values are Latin-1 texts of the raw bytes.
A request is recorded before it is answered, so a request that gets no answer
still shows up.
"""

import argparse
import base64
import http
import json
import socket
import socketserver
import ssl
import sys
import threading
import time

import local_server

MAX_HEAD_BYTES = 1 << 20
ENDLESS_CHUNK = b"x" * 16384
SHOWN_BODY_BYTES = 200


class Recorder:
    def __init__(self, path):
        self._file = open(path, "a", encoding="ascii")
        self._lock = threading.Lock()

    def write(self, record):
        record["at"] = time.monotonic()
        line = json.dumps(record, ensure_ascii=True)
        with self._lock:
            self._file.write(line + "\n")
            self._file.flush()


class Script:
    def __init__(self, answers):
        if not isinstance(answers, list) or not answers:
            raise ValueError("the script must be a non-empty list of answers")
        self._answers = answers
        self._next = 0
        self._lock = threading.Lock()

    def take(self):
        with self._lock:
            answer = self._answers[min(self._next, len(self._answers) - 1)]
            self._next += 1
        return answer


class ClientGone(Exception):
    pass


class Connection:
    """One TLS connection: reads requests, keeping bytes that arrive early."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def _fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise ClientGone()
        self.buffer += chunk

    def read_until(self, marker, limit):
        while marker not in self.buffer:
            if len(self.buffer) > limit:
                raise ClientGone()
            self._fill()
        found, _, self.buffer = self.buffer.partition(marker)
        return found

    def read_exactly(self, size):
        while len(self.buffer) < size:
            self._fill()
        data, self.buffer = self.buffer[:size], self.buffer[size:]
        return data

    def read_chunked(self):
        body = b""
        while True:
            size_line = self.read_until(b"\r\n", MAX_HEAD_BYTES)
            size = int(size_line.split(b";")[0].strip(), 16)
            if size == 0:
                # Trailer fields, if any, end with an empty line.
                while self.read_until(b"\r\n", MAX_HEAD_BYTES):
                    pass
                return body
            body += self.read_exactly(size)
            self.read_exactly(2)

    def wait_for_close(self):
        self.sock.settimeout(None)
        try:
            while self.sock.recv(65536):
                pass
        except OSError:
            pass


def parse_head(head):
    lines = head.split(b"\r\n")
    parts = lines[0].split(b" ")
    method, target, version = (parts + [b""] * 3)[:3]
    headers = []
    for line in lines[1:]:
        name, colon, value = line.partition(b":")
        headers.append([name.decode("latin-1"), value.strip(b" \t").decode("latin-1") if colon else None])
    return method.decode("latin-1"), target.decode("latin-1"), version.decode("latin-1"), headers


def header_value(headers, name):
    for field, value in headers:
        if field.lower() == name and value is not None:
            return value
    return None


def read_request(connection):
    head = connection.read_until(b"\r\n\r\n", MAX_HEAD_BYTES)
    method, target, version, headers = parse_head(head)
    if (header_value(headers, "expect") or "").lower() == "100-continue":
        connection.sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
    if (header_value(headers, "transfer-encoding") or "").lower() == "chunked":
        body = connection.read_chunked()
    else:
        body = connection.read_exactly(int(header_value(headers, "content-length") or "0"))
    return {
        "kind": "request",
        "method": method,
        "target": target,
        "version": version,
        "headers": headers,
        "body": base64.b64encode(body).decode("ascii"),
        "head": base64.b64encode(head).decode("ascii"),
    }


def latin1(text):
    return text.encode("latin-1")


def reason_phrase(answer, request):
    """The scripted reason phrase, with what the request carried in place of
    {authorization} and {body}; the status's own phrase when none is scripted."""
    reason = answer.get("reason", "")
    if reason:
        authorization = header_value(request["headers"], "authorization") or ""
        body = base64.b64decode(request["body"]).decode("latin-1")
        return latin1(reason.replace("{authorization}", authorization).replace("{body}", body))
    try:
        return http.HTTPStatus(int(answer.get("status", 200))).phrase.encode("ascii")
    except ValueError:
        return b"Status"


def response_head(answer, declared_length, chunked, request):
    status = int(answer.get("status", 200))
    lines = [f"HTTP/1.1 {status} ".encode("ascii") + reason_phrase(answer, request)]
    extra = answer.get("headers", [])
    names = {name.lower() for name, _ in extra}
    for name, value in extra:
        lines.append(latin1(name) + b": " + latin1(value))
    if "content-length" not in names and "transfer-encoding" not in names:
        if chunked:
            lines.append(b"Transfer-Encoding: chunked")
        else:
            lines.append(b"Content-Length: " + str(declared_length).encode("ascii"))
    return b"\r\n".join(lines) + b"\r\n\r\n"


def answer_body(answer):
    return latin1(answer.get("body", "")) + b"x" * int(answer.get("filler", 0))


def act(connection, answer, request):
    """Answers one request.  Returns False when the connection is finished."""
    action = answer.get("action", "respond")
    body = answer_body(answer)
    sock = connection.sock
    if action == "close_before_headers":
        return False
    if action == "hang":
        connection.wait_for_close()
        return False
    if action == "close_after_headers":
        # Declare at least one byte, so that closing now leaves the answer short.
        sock.sendall(response_head(answer, max(len(body), 1), chunked=False, request=request))
        return False
    if action == "endless":
        sock.sendall(response_head(answer, 0, chunked=True, request=request))
        chunk = b"%x\r\n" % len(ENDLESS_CHUNK) + ENDLESS_CHUNK + b"\r\n"
        while True:
            sock.sendall(chunk)
    message = response_head(answer, len(body), chunked=False, request=request) + body
    if action == "slow":
        interval = float(answer.get("interval", 0.05))
        for index in range(len(message)):
            sock.sendall(message[index:index + 1])
            time.sleep(interval)
        return True
    if action != "respond":
        raise ValueError(f"unknown action {action!r}")
    sock.sendall(message)
    return True


def wants_close(request):
    connection = (header_value(request["headers"], "connection") or "").lower()
    return request["version"] != "HTTP/1.1" or connection == "close"


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        server = self.server
        with server.lock:
            server.connections += 1
            number = server.connections
        # Small writes go out at once: otherwise the second of two session
        # tickets waits for the client's delayed acknowledgement (~40 ms a request).
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            sock = local_server.accept_tls(server.tls, self.request)
        except (ssl.SSLError, OSError) as error:
            server.recorder.write({"kind": "tls_error", "connection": number, "error": str(error)})
            return
        connection = Connection(sock)
        try:
            while True:
                sock.settimeout(local_server.IDLE_TIMEOUT)
                request = read_request(connection)
                request["connection"] = number
                server.recorder.write(request)
                answer = server.script.take()
                time.sleep(float(answer.get("delay", 0)))
                sock.settimeout(None)
                if not act(connection, answer, request) or wants_close(request):
                    break
        except (ClientGone, OSError, ValueError):
            pass
        finally:
            local_server.close_quietly(sock)


def serve(arguments):
    with open(arguments.script, encoding="utf-8") as file:
        script = Script(json.load(file))
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(arguments.cert, arguments.key)
    # HTTP/1.1 only: the recorded fields must be what went over the wire.
    tls.set_alpn_protocols(["http/1.1"])
    if ":" in arguments.host:
        local_server.Server.address_family = socket.AF_INET6
    server = local_server.Server((arguments.host, arguments.port), Handler)
    server.tls = tls
    server.script = script
    server.recorder = Recorder(arguments.record)
    server.lock = threading.Lock()
    server.connections = 0
    local_server.serve(server)


def masked(name, value):
    if name.lower() != "authorization" or value is None:
        return value
    scheme, space, _ = value.partition(" ")
    return scheme + " ***" if space else "***"


def show(arguments):
    count = 0
    with open(arguments.record, encoding="ascii") as file:
        for line in file:
            record = json.loads(line)
            if record["kind"] == "tls_error":
                print(f"failed TLS handshake: {record['error']}")
                continue
            count += 1
            print(f"request {count}: {record['method']} {record['target']} {record['version']}")
            for name, value in record["headers"]:
                print(f"  {name}: {masked(name, value)}")
            body = base64.b64decode(record["body"])
            shown = body[:SHOWN_BODY_BYTES].decode("utf-8", "backslashreplace")
            more = " ..." if len(body) > SHOWN_BODY_BYTES else ""
            print(f"  body ({len(body)} bytes): {shown!r}{more}")
    if count == 0:
        print("no request received")


def main():
    parser = argparse.ArgumentParser(description="scripted HTTPS stand-in for an ntfy server")
    commands = parser.add_subparsers(dest="command", required=True)
    serve_parser = commands.add_parser("serve")
    serve_parser.add_argument("--script", required=True)
    serve_parser.add_argument("--cert", required=True)
    serve_parser.add_argument("--key", required=True)
    serve_parser.add_argument("--record", required=True)
    serve_parser.add_argument("--host", default="127.0.0.1")
    serve_parser.add_argument("--port", type=int, default=0)
    show_parser = commands.add_parser("show")
    show_parser.add_argument("--record", required=True)
    arguments = parser.parse_args()
    if arguments.command == "serve":
        serve(arguments)
    else:
        show(arguments)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(130)
