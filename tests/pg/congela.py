#!/usr/bin/python3
"""A TCP relay to the test database server that freezes on a marker.

Usage: congela.py TARGET_PORT MARKER
Prints the port it listens on (127.0.0.1), then relays every connection to
TARGET_PORT until a client sends bytes containing MARKER (case ignored):
from then on that connection's traffic is held in both directions and the
socket stays open, as with a server that stopped answering mid-statement.
Runs until killed."""
import selectors
import socket
import sys

target = int(sys.argv[1])
marker = sys.argv[2].lower().encode()

srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(16)
print(srv.getsockname()[1], flush=True)

sel = selectors.DefaultSelector()
sel.register(srv, selectors.EVENT_READ, None)
frozen = []  # sockets kept open and never read again

while True:
    for key, _ in sel.select():
        if key.data is None:
            client, _ = srv.accept()
            server = socket.create_connection(("127.0.0.1", target))
            sel.register(client, selectors.EVENT_READ, ("c", server))
            sel.register(server, selectors.EVENT_READ, ("s", client))
            continue
        side, peer = key.data
        sock = key.fileobj
        data = sock.recv(65536)
        if not data:
            for s in (sock, peer):
                try:
                    sel.unregister(s)
                except (KeyError, ValueError):
                    pass
                s.close()
            continue
        if side == "c" and marker in data.lower():
            sel.unregister(sock)
            sel.unregister(peer)
            frozen += [sock, peer]
            continue
        peer.sendall(data)
