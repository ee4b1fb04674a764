#!/usr/bin/env python3
"""An independent codec of the file-transport wire format, for the tests.

  rfs_peer.py check-client PORTFILE     serve one client: check its frames byte
                                        for byte against this codec, answer PINGs
  rfs_peer.py stall PORTFILE frozen|moving
                                        take a client's buffer and never answer it;
                                        status queries see counters frozen or moving
  rfs_peer.py hostile HOST PORT         send damaged frames to a server; after each,
                                        a well-formed client must still be served
Prints one line per check and exits 0 when every check held.
"""
import hashlib
import socket
import struct
import sys
import time
import zlib

REQ_MAGIC = 0x11223344
REP_MAGIC = 0x44332211
BUF_MAGIC = 0x88776655
ANY = 0xFFFFFFFF
# The text is 55 characters; its payload is zero-filled to 57 bytes.
PING_TEXT = b"RFS PING DATA RFS PING DATA RFS PING DATA RFS PING DATA\0\0"
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def byte_sum(data):
    return sum(data) & 0xFFFFFFFF


def message(magic, request_id, agent_id, w16, w20, inline=b"", length=None):
    flags = 1 if inline else 0
    if length is None:
        length = len(inline)
    body = struct.pack("<IIIIIII", magic, request_id, agent_id, w16, w20, flags, length) + inline
    return struct.pack("<I", byte_sum(body)) + body


def request(request_id, agent_id, opcode, inline=b"", length=None):
    return message(REQ_MAGIC, request_id, agent_id, 1, opcode, inline, length)


def reply(request_id, agent_id, opcode, status, inline=b""):
    return message(REP_MAGIC, request_id, agent_id, opcode, status, inline)


def block(request_id, rtype, value_a, value_b, payload=b"", local=None, remote=None, at=0):
    pos = at + 40
    data_off = pos if payload else ANY
    pos += len(payload)
    local_off = ANY
    if local:
        local_off = pos
        pos += len(local) + 1
    remote_off = ANY
    if remote:
        remote_off = pos
        pos += len(remote) + 1
    head = struct.pack("<IIQQIIII", request_id, rtype, value_a, value_b, len(payload), data_off, local_off, remote_off)
    tail = payload + (local.encode() + b"\0" if local else b"") + (remote.encode() + b"\0" if remote else b"")
    return head + tail


def buffer(blocks, last=True, level=1, plain=None, tamper=None):
    if plain is None:
        plain = b""
        for b in blocks:
            plain += b(len(plain)) if callable(b) else b
    packed = zlib.compress(plain, level)
    head = struct.pack("<IIIIII", BUF_MAGIC, 1 if last else 0, len(plain), len(packed), len(blocks), 0)
    head += struct.pack("<I", 0) + hashlib.sha256(packed).digest()
    head += struct.pack("<I", byte_sum(head))
    data = bytearray(head + packed)
    if tamper:
        tamper(data)
    return bytes(data)


def parse_blocks(plain, count):
    out, at = [], 0
    for _ in range(count):
        rid, rtype, a, b, length, data_off, local_off, remote_off = struct.unpack_from("<IIQQIIII", plain, at)
        pos = at + 40
        payload = plain[pos:pos + length]
        pos += length
        names = []
        for off in (local_off, remote_off):
            if off == ANY:
                names.append(None)
                continue
            end = plain.index(b"\0", pos)
            names.append(plain[pos:end].decode())
            pos = end + 1
        out.append(dict(id=rid, type=rtype, a=a, b=b, payload=payload, local=names[0], remote=names[1], raw=plain[at:pos]))
        at = pos
    return out


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def read_message(sock):
    head = read_exact(sock, 32)
    checksum, magic, rid, aid, w16, w20, flags, length = struct.unpack("<IIIIIIII", head)
    inline = read_exact(sock, length) if flags & 1 else b""
    return dict(raw=head + inline, checksum=checksum, magic=magic, id=rid, agent=aid, w16=w16, w20=w20, flags=flags,
                length=length, inline=inline)


def listen(portfile):
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    with open(portfile, "w") as f:
        f.write(str(server.getsockname()[1]))
    server.settimeout(20)
    return server


def status_bytes(agent_id, tick, moving_bytes):
    return struct.pack("<IIIIQIIQ", agent_id, 11, tick, 1, moving_bytes, 1, 0, 0)


def serve_status_connection(conn, frozen, counter):
    """A second connection of a client: the handshake, then status queries."""
    msg = read_message(conn)
    conn.sendall(reply(msg["id"], 9, 0, 1))
    while True:
        try:
            msg = read_message(conn)
        except ConnectionError:
            return
        counter[0] += 0 if frozen else 1
        conn.sendall(reply(msg["id"], msg["agent"], 1, 1, status_bytes(5, 100 + counter[0], 1000 + counter[0])))


def check_client(portfile):
    server = listen(portfile)
    conn, _ = server.accept()
    conn.settimeout(20)
    msg = read_message(conn)
    # The client in the test connects with reply time-out 1000, level 1, no encryption, flags 0.
    expected = request(0, ANY, 0, struct.pack("<IIII", 1000, 1, 0, 0))
    check(msg["raw"] == expected, "connect request is byte for byte the codec's")
    conn.sendall(reply(0, 5, 0, 1))
    msg = read_message(conn)
    check(msg["magic"] == REQ_MAGIC and msg["w20"] == 2 and msg["agent"] == 5 and msg["flags"] == 0,
          "buffer request announces the buffer")
    check(msg["raw"] == request(msg["id"], 5, 2, length=msg["length"]), "buffer request is byte for byte the codec's")
    conn.sendall(reply(msg["id"], 5, 2, 1))
    data = read_exact(conn, msg["length"])
    magic, flags, plain_len, packed_len, count = struct.unpack_from("<IIIII", data)
    plain = zlib.decompress(data[64:64 + packed_len])
    blocks = parse_blocks(plain, count)
    ping = blocks[0]
    rebuilt = buffer([block(ping["id"], 0, 57, 0, PING_TEXT, ping["local"], ping["remote"])], last=bool(flags & 1))
    check(data == rebuilt, "PING buffer is byte for byte the codec's (header, zlib stream, digest, checksum)")
    check(ping["payload"] == PING_TEXT and ping["a"] == 57, "PING block carries the 57-byte text")
    conn.sendall(reply(msg["id"], 5, 2, 1))
    # Answer with the echo in a buffer of our own making.
    answer = buffer([block(ping["id"], 0, 57, 0, PING_TEXT, ping["local"], ping["remote"])])
    conn.sendall(request(0, 5, 2, length=len(answer)))
    rep = read_message(conn)
    check(rep["raw"] == reply(0, 5, 2, 1), "client accepts our buffer with the codec's reply")
    conn.sendall(answer)
    rep = read_message(conn)
    check(rep["w20"] == 1, "client reports our buffer received")
    conn.close()


def stall(portfile, mode):
    import threading
    server = listen(portfile)
    conn, _ = server.accept()
    msg = read_message(conn)
    conn.sendall(reply(msg["id"], 5, 0, 1))
    msg = read_message(conn)  # the buffer request: never answered
    counter = [0]
    threads = []
    deadline = time.time() + 30
    server.settimeout(1)
    while time.time() < deadline:
        try:
            extra, _ = server.accept()
        except socket.timeout:
            try:
                conn.setblocking(False)
                if conn.recv(1) == b"":
                    break
            except BlockingIOError:
                pass
            continue
        t = threading.Thread(target=serve_status_connection, args=(extra, mode == "frozen", counter), daemon=True)
        t.start()
        threads.append(t)
    print("status connections:", len(threads))


def ping_works(host, port):
    """A well-formed client: connect handshake and one PING answered."""
    s = socket.create_connection((host, port), timeout=10)
    s.sendall(request(0, ANY, 0, struct.pack("<IIII", 1000, 1, 0, 0)))
    rep = read_message(s)
    agent = rep["agent"]
    buf = buffer([block(0, 0, 57, 0, PING_TEXT, "l", "r")])
    s.sendall(request(0, agent, 2, length=len(buf)))
    if read_message(s)["w20"] != 1:
        return False
    s.sendall(buf)
    if read_message(s)["w20"] != 1:
        return False
    ask = read_message(s)
    s.sendall(reply(ask["id"], agent, 2, 1))
    data = read_exact(s, ask["length"])
    s.sendall(reply(ask["id"], agent, 2, 1))
    magic, flags, plain_len, packed_len, count = struct.unpack_from("<IIIII", data)
    blocks = parse_blocks(zlib.decompress(data[64:64 + packed_len]), count)
    s.close()
    return blocks[0]["payload"] == PING_TEXT


def hostile(host, port):
    port = int(port)

    def connected():
        s = socket.create_connection((host, port), timeout=10)
        s.sendall(request(0, ANY, 0, struct.pack("<IIII", 1000, 1, 0, 0)))
        return s, read_message(s)["agent"]

    def closed_by_server(s, wait=8):
        s.settimeout(wait)
        try:
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    return True
        except (ConnectionResetError, BrokenPipeError):
            return True
        except socket.timeout:
            return False

    def answer_to_buffer(frame_builder):
        s, agent = connected()
        buf = frame_builder(agent)
        s.sendall(request(1, agent, 2, length=len(buf)))
        first = read_message(s)
        s.sendall(buf)
        second = read_message(s)
        s.close()
        return first["w20"], second["w20"]

    cases = []

    def case(name):
        def wrap(fn):
            cases.append((name, fn))
            return fn
        return wrap

    @case("truncated header, then close")
    def _():
        s = socket.create_connection((host, port), timeout=10)
        s.sendall(request(0, ANY, 0, b"x" * 16)[:20])
        s.close()
        return True

    @case("wrong request magic: connection closed")
    def _():
        s, agent = connected()
        raw = bytearray(request(1, agent, 2, length=100))
        raw[4] ^= 0xFF
        s.sendall(raw)
        return closed_by_server(s)

    @case("checksum off by one: connection closed")
    def _():
        s, agent = connected()
        raw = bytearray(request(1, agent, 2, length=100))
        struct.pack_into("<I", raw, 0, struct.unpack_from("<I", raw)[0] + 1)
        s.sendall(raw)
        return closed_by_server(s)

    @case("inline length past 992: connection closed")
    def _():
        s, agent = connected()
        body = struct.pack("<IIIIIII", REQ_MAGIC, 1, agent, 1, 2, 1, 5000)
        s.sendall(struct.pack("<I", byte_sum(body)) + body + b"z" * 64)
        return closed_by_server(s)

    @case("connect request with 12 bytes of data: refused")
    def _():
        s = socket.create_connection((host, port), timeout=10)
        s.sendall(request(0, ANY, 0, b"x" * 12))
        return closed_by_server(s)

    @case("buffer larger than the agent's room: status 0, connection kept")
    def _():
        s, agent = connected()
        s.sendall(request(1, agent, 2, length=0x7FFFFFFF))
        refused = read_message(s)["w20"] == 0
        s.sendall(request(2, agent, 1, struct.pack("<I", agent)))
        status = read_message(s)
        s.close()
        return refused and status["w20"] == 1 and len(status["inline"]) == 40

    @case("buffer with a wrong magic: status 0")
    def _():
        first, second = answer_to_buffer(
            lambda a: buffer([block(0, 0, 57, 0, PING_TEXT)], tamper=lambda d: d.__setitem__(0, 0)))
        return first == 1 and second == 0

    @case("buffer digest off: status 0")
    def _():
        def tamper(d):
            d[40] ^= 1
            struct.pack_into("<I", d, 60, byte_sum(d[:60]))
        first, second = answer_to_buffer(lambda a: buffer([block(0, 0, 57, 0, PING_TEXT)], tamper=tamper))
        return first == 1 and second == 0

    @case("block lengths past the plain data: status 0")
    def _():
        bad = bytearray(block(0, 0, 57, 0, PING_TEXT))
        struct.pack_into("<I", bad, 24, 1 << 30)
        first, second = answer_to_buffer(lambda a: buffer([bytes(bad)]))
        return first == 1 and second == 0

    @case("huge block count: status 0")
    def _():
        plain = block(0, 0, 57, 0, PING_TEXT)
        first, second = answer_to_buffer(lambda a: buffer_with_count(plain, 0xFFFFFFFF))
        return first == 1 and second == 0

    @case("compressed bomb: status 0")
    def _():
        first, second = answer_to_buffer(lambda a: buffer_with_count(b"\0" * (64 * 1024 * 1024), 1))
        return first == 1 and second == 0

    for name, fn in cases:
        try:
            held = fn()
        except Exception as e:  # a failure to talk counts as a failed check
            held = False
            name += " (" + repr(e) + ")"
        check(held, name)
        check(ping_works(host, port), "server still serves a client after: " + name)


def buffer_with_count(plain, count):
    packed = zlib.compress(plain, 9)
    head = struct.pack("<IIIIII", BUF_MAGIC, 1, len(plain), len(packed), count, 0)
    head += struct.pack("<I", 0) + hashlib.sha256(packed).digest()
    head += struct.pack("<I", byte_sum(head))
    return head + packed


def main():
    mode = sys.argv[1]
    if mode == "check-client":
        check_client(sys.argv[2])
    elif mode == "stall":
        stall(sys.argv[2], sys.argv[3])
    elif mode == "hostile":
        hostile(sys.argv[2], sys.argv[3])
    else:
        print(__doc__)
        return 2
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
