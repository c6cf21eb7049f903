#!/usr/bin/env python3
"""What a client on the same computer meets at the program's web server, measured from outside.

Starts quayset-sim and quayset as `./run.sh --simulate` does (see measure_load.py, whose start and
stop it uses) and, once the program is up, tries its web server as clients would:

- threads: the program's threads before and with 32 browsers on /ws;
- half-closed heads: 10 connections that each send half a request head and half-close; the
  program's processor time over the next 5 s;
- stalled clients: 32 browsers, 50 connections stalled in a head and 50 in a body, then 10
  requests for /api/status one after another: the slowest answer;
- announced bodies: 40 POSTs that announce 100,000 bytes and send 10, then /api/status: its time;
- answers: a second Host after 63 other fields, an upgrade with a foreign Origin after 100 fields,
  an absolute-form target naming the server, two requests pipelined on one connection;
- framing: POSTs whose Transfer-Encoding is not chunked alone, each followed by a hidden GET on
  the same connection (the statuses answered, in order), trailers, 100-continue;
- RFC answers: HEAD on each route (status, length, body bytes), the Allow of a 405, a request
  without Host, an ftp:// target, a bad WebSocket key, the Server of a 101;
- a client that pipelines GETs and never reads: how long the server holds it after its answers
  stop going out;
- last waits and answers: methods on /ws other than GET (HEAD and POST: status, Allow, bytes
  after the head), "OPTIONS *" and CONNECT, a target of absolute form with a foreign Host, an
  encoded slash in a path (with --deploy), and a browser that never reads but asks for a snapshot
  every second: how long it holds its place;
- SIGTERM with browsers open: what each browser reads last (a close frame and its code, or the
  bare end of the stream).

  tools/probe_web.py [--quayset PATH] [--build-dir build/release] [--deploy]

--deploy probes a copy of the program beside a deployed client of its own (a "webapp" folder with
index.html and sub/pct.txt), so that static files are served.
"""

import argparse
import base64
import os
import shutil
import signal
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure_load  # noqa: E402


def connect(port, timeout=5):
    return socket.create_connection(("127.0.0.1", port), timeout=timeout)


def read_until_closed(sock, limit=60):
    """What comes until the peer closes, or `limit` seconds in all have passed."""
    end = time.monotonic() + limit
    data = b""
    try:
        while (left := end - time.monotonic()) > 0:
            sock.settimeout(left)
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
    except (socket.timeout, ConnectionResetError):
        pass
    return data


def status_of(reply):
    return reply[9:12].decode() if reply.startswith(b"HTTP/1.") else "none"


def timed_status(port):
    """Seconds until /api/status is answered, and its status."""
    start = time.monotonic()
    sock = connect(port, timeout=120)
    sock.sendall(f"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                 "Connection: close\r\n\r\n".encode())
    reply = read_until_closed(sock, 120)
    sock.close()
    return time.monotonic() - start, status_of(reply)


def raw(port, request):
    sock = connect(port, timeout=30)
    sock.sendall(request)
    reply = read_until_closed(sock, 30)
    sock.close()
    return reply


def threads(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def browsers(port, n):
    held = [measure_load.Browser(port) for _ in range(n)]
    measure_load.hold_browsers(held, 1)
    return held


def fields(n):
    return "".join(f"X-Field-{i}: value\r\n" for i in range(n))


class Results(dict):
    """Printed as each comes: a slow server may not let the probe finish."""

    def __setitem__(self, name, value):
        print(f"{name}: {value}", flush=True)
        super().__setitem__(name, value)


def probe(port, pid):
    host = f"Host: 127.0.0.1:{port}\r\n"
    results = Results()

    before = threads(pid)
    held = browsers(port, 32)
    results["threads added by 32 browsers"] = (
        f"{threads(pid) - before} ({sum(b.admitted for b in held)} admitted)")
    for b in held:
        b.close()
    time.sleep(1)

    half = []
    for _ in range(10):
        s = connect(port)
        s.sendall(f"GET /api/status HTTP/1.1\r\n{host}".encode())
        s.shutdown(socket.SHUT_WR)
        half.append(s)
    cpu0 = measure_load.process_cpu_ns(pid)
    threads0 = measure_load.sample(pid)
    time.sleep(5)
    web = 0
    for tid, (name, cpu, _, _) in measure_load.sample(pid).items():
        if name.lower().startswith(("web", "civetweb")):
            web += cpu - threads0.get(tid, (name, 0, 0, 0))[1]
    results["CPU over 5 s after 10 half-closed heads"] = (
        f"web server threads {web / 1e9:.2f} s, whole program "
        f"{(measure_load.process_cpu_ns(pid) - cpu0) / 1e9:.2f} s")
    for s in half:
        s.close()

    held = browsers(port, 32)
    stalled = []
    for i in range(100):
        s = connect(port)
        if i < 50:
            s.sendall(f"GET /api/status HTTP/1.1\r\n{host}".encode())
        else:
            s.sendall(f"POST /api/status HTTP/1.1\r\n{host}Content-Length: 1000\r\n\r\n0123456789"
                      .encode())
        stalled.append(s)
    times = []
    statuses = set()
    for _ in range(10):
        seconds, status = timed_status(port)
        times.append(seconds)
        statuses.add(status)
        measure_load.hold_browsers(held, 0.05)
    results["/api/status under 32 browsers, 50 stalled heads, 50 stalled bodies"] = (
        f"slowest {max(times) * 1000:.1f} ms, median {sorted(times)[5] * 1000:.1f} ms "
        f"of 10 (status {', '.join(sorted(statuses))})")
    for s in stalled:
        s.close()
    for b in held:
        b.close()

    posts = []
    for _ in range(40):
        s = connect(port)
        s.sendall(f"POST /api/status HTTP/1.1\r\n{host}Content-Length: 100000\r\n\r\n0123456789"
                  .encode())
        posts.append(s)
    seconds, status = timed_status(port)
    results["/api/status after 40 POSTs announcing 100,000 bytes"] = (
        f"{seconds * 1000:.1f} ms (status {status})")
    for s in posts:
        s.close()

    results["second Host after 63 fields"] = status_of(raw(
        port, f"GET /api/status HTTP/1.1\r\n{host}{fields(63)}Host: evil.example\r\n\r\n".encode()))
    results["upgrade with Origin http://evil.example after 100 fields"] = status_of(raw(
        port, (f"GET /ws HTTP/1.1\r\n{host}Upgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
               f"{fields(100)}Origin: http://evil.example\r\n\r\n").encode()))
    results["GET http://127.0.0.1:PORT/api/status"] = status_of(raw(
        port, f"GET http://127.0.0.1:{port}/api/status HTTP/1.1\r\n{host}"
              "Connection: close\r\n\r\n".encode()))
    pipelined = raw(port, (f"GET /api/status HTTP/1.1\r\n{host}\r\n"
                           f"GET /api/status HTTP/1.1\r\n{host}Connection: close\r\n\r\n").encode())
    results["two pipelined GETs: answers"] = str(pipelined.count(b"HTTP/1.1 "))
    framing(port, host, results)
    answers(port, host, results)
    never_reading(port, host, results)
    last_waits(port, host, results)
    return results


def statuses(reply):
    return " ".join(part[:3].decode() for part in reply.split(b"HTTP/1.1 ")[1:]) or "none"


def framing(port, host, results):
    hidden = f"GET /api/status HTTP/1.1\r\n{host}Connection: close\r\n\r\n"
    post = f"POST /api/status HTTP/1.1\r\n{host}"
    chunks = "5\r\nabcde\r\n0\r\n\r\n"
    cases = {
        "Transfer-Encoding: xchunked + Content-Length: 5":
            "Transfer-Encoding: xchunked\r\nContent-Length: 5\r\n\r\nabcde",
        "Transfer-Encoding: identity + Content-Length: 5":
            "Transfer-Encoding: identity\r\nContent-Length: 5\r\n\r\nabcde",
        "Transfer-Encoding: gzip + Content-Length: 5":
            "Transfer-Encoding: gzip\r\nContent-Length: 5\r\n\r\nabcde",
        "Transfer-Encoding: (empty) + Content-Length: 5":
            "Transfer-Encoding: \r\nContent-Length: 5\r\n\r\nabcde",
        "Transfer-Encoding: chunked, identity": "Transfer-Encoding: chunked, identity\r\n\r\n" + chunks,
        "Transfer-Encoding: gzip, chunked": "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunks,
        "Transfer-Encoding: chunked (control)": "Transfer-Encoding: chunked\r\n\r\n" + chunks,
        "chunked, Connection: close only in the trailer":
            "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nConnection: close\r\n\r\n",
    }
    for name, rest in cases.items():
        results[f"POST with {name}, then a GET: answers"] = statuses(
            raw(port, (post + rest + hidden).encode()))
    trailer_upgrade = (f"GET /ws HTTP/1.1\r\n{host}Transfer-Encoding: chunked\r\n\r\n0\r\n"
                       "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")
    results["upgrade fields only in a trailer"] = statuses(raw(port, trailer_upgrade.encode()))
    sock = connect(port, timeout=30)
    start = time.monotonic()
    sock.sendall((post + "Expect: 100-continue\r\nContent-Length: 5\r\nConnection: close\r\n\r\n")
                 .encode())
    interim = sock.recv(65536)
    seconds = time.monotonic() - start
    sock.sendall(b"abcde")
    final = read_until_closed(sock, 30)
    sock.close()
    results["Expect: 100-continue, body withheld"] = (
        f"{interim.decode().strip()!r} after {seconds * 1000:.1f} ms, then {statuses(final)}")


def answers(port, host, results):
    for target in ("/api/status", "/", "/index.html", "/api/other"):
        get = raw(port, f"GET {target} HTTP/1.1\r\n{host}Connection: close\r\n\r\n".encode())
        head = raw(port, f"HEAD {target} HTTP/1.1\r\n{host}Connection: close\r\n\r\n".encode())
        length = next((line.split(b":")[1].strip().decode() for line in head.split(b"\r\n")
                       if line.lower().startswith(b"content-length:")), "none")
        body = len(head) - (head.find(b"\r\n\r\n") + 4)
        get_body = len(get) - (get.find(b"\r\n\r\n") + 4)
        results[f"HEAD {target}"] = (f"{status_of(head)}, Content-Length {length} (GET's body "
                                     f"{get_body} bytes), {body} bytes after the head")
    for method, target in (("POST", "/api/status"), ("DELETE", "/")):
        reply = raw(port, f"{method} {target} HTTP/1.1\r\n{host}Connection: close\r\n\r\n".encode())
        allow = next((line.decode() for line in reply.split(b"\r\n")
                      if line.lower().startswith(b"allow:")), "no Allow")
        results[f"{method} {target}"] = f"{status_of(reply)}, {allow}"
    results["HTTP/1.1 GET without Host"] = status_of(raw(
        port, b"GET /api/status HTTP/1.1\r\nConnection: close\r\n\r\n"))
    results["GET ftp://127.0.0.1:PORT/api/status"] = status_of(raw(
        port, f"GET ftp://127.0.0.1:{port}/api/status HTTP/1.1\r\n{host}\r\n".encode()))
    upgrade = (f"GET /ws HTTP/1.1\r\n{host}Upgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: {key}\r\n\r\n")
    results["upgrade with Sec-WebSocket-Key: abc"] = status_of(raw(
        port, upgrade.format(key="abc").encode()))
    sock = connect(port, timeout=30)
    sock.sendall(upgrade.format(key="dGhlIHNhbXBsZSBub25jZQ==").encode())
    head = sock.recv(65536)
    sock.close()
    server = next((line.decode() for line in head.split(b"\r\n")
                   if line.lower().startswith(b"server:")), "no Server")
    results["upgrade with a good key"] = f"{status_of(head)}, {server}"


def server_end_state(client, server):
    """The kernel's state of the server's end of a connection ("01" established) and the bytes it
    holds unsent, or None once it is gone."""

    def proc(address):
        packed = socket.inet_aton(address[0])
        return f"{int.from_bytes(packed, sys.byteorder):08X}:{address[1]:04X}"

    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if fields[1] == proc(server) and fields[2] == proc(client):
                return fields[3], int(fields[4].split(":")[0], 16)
    return None


def never_reading(port, host, results):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.connect(("127.0.0.1", port))
    ends = sock.getsockname(), sock.getpeername()
    sock.setblocking(False)
    request = f"GET /api/status HTTP/1.1\r\n{host}\r\n".encode()
    sent = 0
    reset = False
    start = time.monotonic()
    stalled_at = None
    last_unsent = -1
    while time.monotonic() - start < 120:
        if sent < 100000 and not reset:
            try:
                sock.send(request)
                sent += 1
                continue
            except BlockingIOError:
                pass
            except OSError:  # reset by the server
                reset = True
        state = server_end_state(*ends)
        if state is None or state[0] not in ("01", "08"):
            break
        if state[1] != last_unsent:
            last_unsent, stalled_at = state[1], time.monotonic()
        time.sleep(0.05)
    end = time.monotonic()
    state = server_end_state(*ends)
    sock.close()
    held = "still held" if state and state[0] in ("01", "08") else "let go"
    results["client pipelining GETs, never reading"] = (
        f"{sent} GETs sent; {held} {end - stalled_at:.1f} s after its answers stopped going out "
        f"({last_unsent} bytes unsent at the server)")


def head_and_body(reply):
    """Status, the Allow field and the bytes after the head of one answer."""
    allow = next((line.decode() for line in reply.split(b"\r\n")
                  if line.lower().startswith(b"allow:")), "no Allow")
    body = len(reply) - (reply.find(b"\r\n\r\n") + 4) if b"\r\n\r\n" in reply else 0
    return f"{status_of(reply)}, {allow}, {body} bytes after the head"


def last_waits(port, host, results):
    for method in ("HEAD", "POST"):
        results[f"{method} /ws"] = head_and_body(raw(
            port, f"{method} /ws HTTP/1.1\r\n{host}Content-Length: 0\r\nConnection: close\r\n\r\n"
            .encode()))
    results["OPTIONS *"] = head_and_body(raw(
        port, f"OPTIONS * HTTP/1.1\r\n{host}Connection: close\r\n\r\n".encode()))
    results["CONNECT 127.0.0.1:PORT"] = head_and_body(raw(
        port, f"CONNECT 127.0.0.1:{port} HTTP/1.1\r\n{host}Connection: close\r\n\r\n".encode()))
    results["GET http://127.0.0.1:PORT/api/status with Host: evil.example"] = status_of(raw(
        port, f"GET http://127.0.0.1:{port}/api/status HTTP/1.1\r\nHost: evil.example\r\n"
              "Connection: close\r\n\r\n".encode()))
    results["GET http://evil.example/api/status with the server's Host"] = status_of(raw(
        port, f"GET http://evil.example/api/status HTTP/1.1\r\n{host}Connection: close\r\n\r\n"
        .encode()))
    for target in ("/sub/pct.txt", "/sub%2fpct.txt", "/sub%2Fpct.txt"):
        reply = raw(port, f"GET {target} HTTP/1.1\r\n{host}Connection: close\r\n\r\n".encode())
        body = reply[reply.find(b"\r\n\r\n") + 4:] if b"\r\n\r\n" in reply else b""
        results[f"GET {target}"] = f"{status_of(reply)} {body[:40]!r}"
    silent_browser(port, results)


def silent_browser(port, results):
    """A browser that never reads, with a small receive buffer, asking for a snapshot every second
    (so the server always has frames for it): how long until the server lets it go."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.connect(("127.0.0.1", port))
    ends = sock.getsockname(), sock.getpeername()
    key = base64.b64encode(os.urandom(16)).decode()
    sock.sendall((f"GET /ws HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                  f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                  "Sec-WebSocket-Version: 13\r\n\r\n").encode())
    reply = b""
    while b"\r\n\r\n" not in reply:
        chunk = sock.recv(1)  # the head alone: what follows stays unread
        if not chunk:
            break
        reply += chunk
    if not reply.startswith(b"HTTP/1.1 101"):
        results["browser that never reads"] = f"not admitted: {status_of(reply)}"
        return
    payload = b'{"cmd":"snapshot"}'
    start = time.monotonic()
    stalled_at, last_unsent, commands = start, -1, 0
    ended = None
    while time.monotonic() - start < 900:
        mask = os.urandom(4)
        try:
            sock.send(bytes([0x81, 0x80 | len(payload)]) + mask +
                      bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))
            commands += 1
        except OSError:
            ended = time.monotonic()
            break
        for _ in range(20):  # a second, looking every 50 ms
            state = server_end_state(*ends)
            if state is None or state[0] not in ("01", "08"):
                ended = time.monotonic()
                break
            if state[1] != last_unsent:
                last_unsent, stalled_at = state[1], time.monotonic()
            time.sleep(0.05)
        if ended:
            break
    sock.close()
    if ended is None:
        results["browser that never reads, a snapshot asked every second"] = (
            f"still held after {time.monotonic() - start:.0f} s")
        return
    results["browser that never reads, a snapshot asked every second"] = (
        f"let go {ended - start:.1f} s after it connected, {ended - stalled_at:.1f} s after the "
        f"server's writes to it stopped moving ({last_unsent} bytes unsent at the server, "
        f"{commands} commands sent)")


def last_frames(held):
    """What each browser reads last: 'close <code>' or 'end of stream'."""
    seen = []
    for b in held:
        b.sock.setblocking(True)
        data = read_until_closed(b.sock, 10)
        # The last frame, if the stream ends on a whole close frame.
        at, last = 0, None
        while at + 2 <= len(data):
            length = data[at + 1] & 0x7F
            head = 2
            if length == 126:
                length, head = int.from_bytes(data[at + 2:at + 4], "big"), 4
            elif length == 127:
                length, head = int.from_bytes(data[at + 2:at + 10], "big"), 10
            if at + head + length > len(data):
                break
            last = (data[at] & 0x0F, data[at + head:at + head + length])
            at += head + length
        if last and last[0] == 8 and len(last[1]) >= 2:
            seen.append(f"close {int.from_bytes(last[1][:2], 'big')}")
        else:
            seen.append("end of stream")
    return seen


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default="build/release")
    parser.add_argument("--quayset", help="the program to probe (default: the build's)")
    parser.add_argument("--settle", type=float, default=10)
    parser.add_argument("--deploy", action="store_true",
                        help="probe a copy of the program beside a deployed client of its own")
    args = parser.parse_args()
    args.traffic = "normal"
    args.web_port = 0

    home = tempfile.mkdtemp(prefix="measure-home.", dir=os.path.join(measure_load.ROOT, "build"))
    if args.deploy:
        program = args.quayset or os.path.join(measure_load.ROOT, args.build_dir,
                                               "shell/quayset/quayset")
        beside = os.path.join(home, "program")
        os.makedirs(os.path.join(beside, "webapp", "sub"))
        shutil.copy2(program, os.path.join(beside, "quayset"))
        with open(os.path.join(beside, "webapp", "index.html"), "w") as f:
            f.write("<p>client</p>")
        with open(os.path.join(beside, "webapp", "sub", "pct.txt"), "w") as f:
            f.write("pct")
        args.quayset = os.path.join(beside, "quayset")
    sim, app, pid, port, _ = measure_load.start(args, home)
    try:
        time.sleep(args.settle)
        if app.poll() is not None:
            sys.exit("quayset ended during start-up; see " + os.path.join(home, "quayset.out"))
        probe(port, pid)
        held = browsers(port, 4)
        os.kill(pid, signal.SIGTERM)
        seen = last_frames(held)
        print(f"SIGTERM, what 4 browsers read last: {', '.join(seen)}")
    finally:
        measure_load.stop(sim, app, pid)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
