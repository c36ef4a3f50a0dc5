"""One command on the program's bridge, as its main page calls it: a WebSocket to this run's
127.0.0.1:PORT with its token, Host and Origin (src/web_host/protocol.h). Runs where the
program's loopback is, so inside its network namespace.

    bridge_call.py TOKEN_FILE COMMAND [ARGS_JSON]

prints the reply, {"ok": value} or {"err": text}, as one line of JSON.
"""

import base64
import json
import os
import socket
import struct
import sys
import urllib.parse

TIMEOUT = 20  # seconds, for the connection and every read


class Connection:
    def __init__(self, host, origin, target):
        address, port = host.rsplit(":", 1)
        self.sock = socket.create_connection((address, int(port)), timeout=TIMEOUT)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(
            (f"GET {target} HTTP/1.1\r\nHost: {host}\r\nOrigin: {origin}\r\n"
             f"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
             "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            self.fill()
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        status = head.split(b"\r\n", 1)[0].decode()
        if " 101 " not in status + " ":
            raise RuntimeError(f"the bridge refused the connection: {status}")

    def fill(self):
        more = self.sock.recv(65_536)
        if not more:
            raise RuntimeError("the bridge closed the connection")
        self.buffer += more

    def take(self, n):
        while len(self.buffer) < n:
            self.fill()
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def send_text(self, text):
        data = text.encode()
        mask = os.urandom(4)
        if len(data) < 126:
            head = struct.pack("!BB", 0x81, 0x80 | len(data))
        elif len(data) < 65_536:
            head = struct.pack("!BBH", 0x81, 0xFE, len(data))
        else:
            head = struct.pack("!BBQ", 0x81, 0xFF, len(data))
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def receive_text(self):
        """The next text message, its fragments joined."""
        parts = []
        while True:
            first, second = self.take(2)
            length = second & 0x7F
            if length == 126:
                (length,) = struct.unpack("!H", self.take(2))
            elif length == 127:
                (length,) = struct.unpack("!Q", self.take(8))
            payload = self.take(length)
            opcode = first & 0x0F
            if opcode == 0x8:
                raise RuntimeError("the bridge closed the WebSocket")
            if opcode in (0x1, 0x0):
                parts.append(payload)
                if first & 0x80:
                    return b"".join(parts).decode()

    def close(self):
        self.sock.sendall(struct.pack("!BB", 0x88, 0x80) + os.urandom(4))
        self.sock.close()


def call(token_file, command, args):
    return request(token_file, "main", {"cmd": command, "args": args})


def window_call(token_file, label, name, args=None):
    """A call of the window `label` on itself, as its page makes it (hide, show, ...)."""
    return request(token_file, label, {"win": name, "args": args or {}})


def request(token_file, label, message):
    with open(token_file, encoding="utf-8") as f:
        identity = json.load(f)
    origin = identity["origin"]
    host = origin.removeprefix("http://")
    query = urllib.parse.urlencode({"label": label, "token": identity["token"]})
    connection = Connection(host, origin, f"/bridge?{query}")
    try:
        connection.send_text(json.dumps({"id": 1, **message}))
        while True:
            reply = json.loads(connection.receive_text())
            if reply.get("id") == 1:  # events for every page come in between
                return {key: reply[key] for key in ("ok", "err") if key in reply}
    finally:
        connection.close()


if __name__ == "__main__":
    arguments = json.loads(sys.argv[3]) if len(sys.argv) > 3 else {}
    print(json.dumps(call(sys.argv[1], sys.argv[2], arguments)))
