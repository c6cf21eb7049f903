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
- SIGTERM with browsers open: what each browser reads last (a close frame and its code, or the
  bare end of the stream).

  tools/probe_web.py [--quayset PATH] [--build-dir build/release]
"""

import argparse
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
    return results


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
    args = parser.parse_args()
    args.traffic = "normal"
    args.web_port = 0

    home = tempfile.mkdtemp(prefix="measure-home.", dir=os.path.join(measure_load.ROOT, "build"))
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
