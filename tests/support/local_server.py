"""What the tests' Python servers (ntfy_stub.py, connect_proxy.py) share: a
threaded TCP server that prints the port it listens on, the server's side of a
TLS handshake, and closing a connection whatever state it was left in."""

import socketserver

HANDSHAKE_TIMEOUT = 10.0
# An idle keep-alive connection is dropped after this; the client reconnects.
IDLE_TIMEOUT = 60.0


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve(server):
    """Prints the chosen port as the first line on standard output, then serves until killed."""
    print(server.server_address[1], flush=True)
    server.serve_forever()


def accept_tls(tls, sock):
    """The TLS socket over sock once the handshake is done, within HANDSHAKE_TIMEOUT.
    Raises ssl.SSLError or OSError when it fails."""
    sock = tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
    sock.settimeout(HANDSHAKE_TIMEOUT)
    sock.do_handshake()
    return sock


def close_quietly(sock):
    try:
        sock.close()
    except OSError:
        pass
