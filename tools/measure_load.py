#!/usr/bin/env python3
"""What the program costs while it runs against the simulator, thread by thread.

Starts quayset-sim and quayset as `./run.sh --simulate` does (throw-away settings, the simulator's
terminal as the port) under `xvfb-run -a`, waits for start-up, optionally holds browsers on the
data view's WebSocket, then samples every thread of the program over a window: processor time
(/proc/<pid>/task/<tid>/schedstat, nanoseconds) and context switches (voluntary, when the thread
blocked and later woke, and involuntary). Prints one row per thread, the threads of one name
summed, and the totals as % of one core and wake-ups per second.

  tools/measure_load.py --traffic quiet             # port open, no traffic: the idle figures
  tools/measure_load.py --traffic full --browsers 32

Before sampling, the 15th row of the Data View's message list is selected, so its details are
shown as a user watching the traffic would have them (xdotool, at --row-y: where that row stands
in the program's fresh layout on the 1600x1000 screen; --as-started selects nothing).

Build first: cmake --build build/release --target quayset quayset-sim
"""

import argparse
import base64
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import struct
import time
import zlib
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TRAFFIC_OPTIONS = {"quiet": ["--quiet"], "normal": [], "full": ["--full-bus"]}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_thread(pid, tid):
    """(name, cpu ns, voluntary, involuntary) of one thread, or None once it has ended."""
    base = f"/proc/{pid}/task/{tid}"
    try:
        with open(f"{base}/comm") as f:
            name = f.read().strip()
        with open(f"{base}/schedstat") as f:
            cpu_ns = int(f.read().split()[0])
        voluntary = involuntary = 0
        with open(f"{base}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    voluntary = int(line.split()[1])
                elif line.startswith("nonvoluntary_ctxt_switches:"):
                    involuntary = int(line.split()[1])
        return name, cpu_ns, voluntary, involuntary
    except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
        return None


def sample(pid):
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        values = read_thread(pid, tid)
        if values is not None:
            out[int(tid)] = values
    return out


def process_cpu_ns(pid):
    """User and system time of the whole process, threads that ended included."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    return ticks * 1e9 / os.sysconf("SC_CLK_TCK")


class Browser:
    """One WebSocket client on /ws that asks for a snapshot and then reads whatever comes."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (f"GET /ws HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                   "Sec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        reply = b""
        while b"\r\n\r\n" not in reply:
            chunk = self.sock.recv(4096)
            if not chunk:
                break
            reply += chunk
        self.admitted = reply.startswith(b"HTTP/1.1 101")
        self.received = 0
        self.sock.setblocking(False)
        if self.admitted:
            self.send_text('{"cmd":"snapshot"}')

    def send_text(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        header = bytes([0x81, 0x80 | len(payload)]) + mask  # short frames only
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.setblocking(True)
        self.sock.sendall(header + masked)
        self.sock.setblocking(False)

    def drain(self):
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return
                self.received += len(chunk)
        except BlockingIOError:
            pass

    def close(self):
        self.sock.close()


def hold_browsers(browsers, seconds):
    """Reads from every browser for `seconds`, as a browser would, so none stalls the server."""
    end = time.monotonic() + seconds
    sockets = {b.sock: b for b in browsers}
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return
        ready, _, _ = select.select(list(sockets), [], [], left)
        for s in ready:
            sockets[s].drain()


def start(args, home):
    build = os.path.join(ROOT, args.build_dir)
    sim_exe = os.path.join(build, "simulator/tool/quayset-sim")
    app_exe = args.quayset or os.path.join(build, "shell/quayset/quayset")
    for exe in (sim_exe, app_exe):
        if not os.access(exe, os.X_OK):
            sys.exit(f"{exe} is missing: cmake --build {args.build_dir} --target quayset quayset-sim")
    sim_out = open(os.path.join(home, "quayset-sim.out"), "w+")
    sim = subprocess.Popen([sim_exe] + TRAFFIC_OPTIONS[args.traffic], stdout=sim_out,
                           start_new_session=True)
    port_path = ""
    for _ in range(100):
        sim_out.seek(0)
        port_path = sim_out.readline().strip()
        if port_path or sim.poll() is not None:
            break
        time.sleep(0.1)
    if not port_path:
        sim.kill()
        sys.exit("quayset-sim gave no port")

    web_port = args.web_port or free_port()
    config = os.path.join(home, "config/Pelorvane/Quayset")
    os.makedirs(config)
    with open(os.path.join(config, "settings.ini"), "w") as f:
        f.write(f"[app_settings]\nweb_server_port={web_port}\n")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"))
    pid_file = os.path.join(home, "quayset.pid")
    display_file = os.path.join(home, "display")
    # The shell writes its pid and display, then becomes the program.
    script = f'echo $$ > "{pid_file}"; echo "$DISPLAY $XAUTHORITY" > "{display_file}"; exec "$0" "$@"'
    app = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "sh", "-c", script,
                            app_exe, "--serial-port", port_path],
                           env=env, stdout=open(os.path.join(home, "quayset.out"), "w"),
                           stderr=subprocess.STDOUT, start_new_session=True)
    pid = None
    for _ in range(100):
        if os.path.exists(pid_file) and os.path.getsize(pid_file) > 0:
            pid = int(open(pid_file).read())
            break
        time.sleep(0.1)
    if pid is None:
        stop(sim, app)
        sys.exit("quayset did not start")
    return sim, app, pid, web_port, display_file


def xwd_to_png(xwd, path):
    """Writes a 24- or 32-bit-per-pixel ZPixmap XWD dump (what xwd makes of an Xvfb screen) as a PNG."""
    header = struct.unpack(">25I", xwd[:100])
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, line_bytes, ncolors = header[7], header[11], header[12], header[19]
    if bits_per_pixel not in (24, 32):
        sys.exit(f"xwd: {bits_per_pixel} bits per pixel is not handled")
    step = bits_per_pixel // 8
    pixels = xwd[header_size + ncolors * 12:]
    rows = bytearray()
    for y in range(height):
        line = pixels[y * line_bytes:y * line_bytes + width * step]
        rows.append(0)
        blue, green, red = (0, 1, 2) if byte_order == 0 else (step - 1, step - 2, step - 3)
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[red::step], line[green::step], line[blue::step]
        rows += rgb

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


def select_message(display_file, row_y):
    """Clicks the 15th row of the Data View's message list, so its details are shown too."""
    display, xauthority = open(display_file).read().split()
    env = dict(os.environ, DISPLAY=display, XAUTHORITY=xauthority)
    subprocess.run(["xdotool", "mousemove", "60", str(row_y), "click", "1"], env=env, check=True)
    # The details pane lays itself out and paints the first time.
    time.sleep(3)


def stop(sim, app, pid=None):
    """Ends the program first and waits for it: it writes its settings into the home as it closes,
    and its display must outlive it. xvfb-run ends with the program; the simulator goes last."""
    if pid is not None:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    else:
        signal_group(app, signal.SIGTERM)
    end(app)
    if pid is not None:
        # A program that outlived its xvfb-run (killed above) must still be gone before the home is;
        # one that will not end on SIGTERM is killed, so the tool never hangs.
        deadline = time.monotonic() + 30
        while os.path.exists(f"/proc/{pid}"):
            if time.monotonic() > deadline:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                deadline = float("inf")
            time.sleep(0.1)
    signal_group(sim, signal.SIGTERM)
    end(sim)


def signal_group(proc, number):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, number)
        except ProcessLookupError:
            pass


def end(proc, seconds=30):
    try:
        proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        signal_group(proc, signal.SIGKILL)
        proc.wait()


def report(before, after, seconds, process_ns):
    rows = []
    for tid, (name, cpu, vol, invol) in after.items():
        _, cpu0, vol0, invol0 = before.get(tid, (name, 0, 0, 0))
        rows.append((name, tid, (cpu - cpu0) / seconds / 1e7, (vol - vol0) / seconds,
                     (invol - invol0) / seconds))
    rows.sort(key=lambda r: (-r[2], -(r[3] + r[4])))
    print(f"{'thread':<18}{'tid':>8}{'cpu %':>9}{'wake/s':>9}{'invol/s':>9}")
    for name, tid, cpu, vol, invol in rows:
        print(f"{name:<18}{tid:>8}{cpu:>9.3f}{vol:>9.1f}{invol:>9.1f}")
    by_name = defaultdict(lambda: [0, 0.0, 0.0, 0.0])
    for name, _, cpu, vol, invol in rows:
        entry = by_name[name]
        entry[0] += 1
        entry[1] += cpu
        entry[2] += vol
        entry[3] += invol
    print(f"\n{'threads by name':<22}{'n':>4}{'cpu %':>9}{'wake/s':>9}{'invol/s':>9}")
    for name, (n, cpu, vol, invol) in sorted(by_name.items(), key=lambda e: -e[1][1]):
        print(f"{name:<22}{n:>4}{cpu:>9.3f}{vol:>9.1f}{invol:>9.1f}")
    cpu = sum(r[2] for r in rows)
    wakes = sum(r[3] + r[4] for r in rows)
    print(f"\ntotal: {cpu:.3f}% of a core ({process_ns / seconds / 1e7:.3f}% by the process's "
          f"own count), {wakes:.1f} wake-ups/s ({sum(r[3] for r in rows):.1f} voluntary), "
          f"{len(rows)} threads over {seconds:.1f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--traffic", choices=sorted(TRAFFIC_OPTIONS), default="quiet",
                        help="quiet: none; normal: the simulator's few streams; full: a busy "
                             "NMEA 2000 bus (default quiet)")
    parser.add_argument("--seconds", type=float, default=20, help="sampling window (20)")
    parser.add_argument("--settle", type=float, default=15,
                        help="seconds to wait after start before sampling (15)")
    parser.add_argument("--browsers", type=int, default=0,
                        help="WebSocket clients held on /ws while sampling (0)")
    parser.add_argument("--build-dir", default="build/release")
    parser.add_argument("--quayset", help="the program to measure (default: the build's), e.g. "
                                          "an older build to compare with")
    parser.add_argument("--web-port", type=int, default=0, help="default: a free port")
    parser.add_argument("--screenshot", help="PNG of the screen after sampling (needs xwd)")
    parser.add_argument("--as-started", action="store_true",
                        help="select no message")
    parser.add_argument("--row-y", type=int, default=588,
                        help="y of the message list's 15th row in a fresh layout (588)")
    args = parser.parse_args()

    home = tempfile.mkdtemp(prefix="measure-home.", dir=os.path.join(ROOT, "build"))
    sim, app, pid, web_port, display_file = start(args, home)
    browsers = []
    try:
        time.sleep(args.settle)
        if app.poll() is not None:
            sys.exit("quayset ended during start-up; see " + os.path.join(home, "quayset.out"))
        if not args.as_started:
            select_message(display_file, args.row_y)
        for _ in range(args.browsers):
            try:
                browsers.append(Browser(web_port))
            except OSError as e:
                print(f"browser could not connect: {e}", file=sys.stderr)
        if browsers:
            hold_browsers(browsers, 3)
        before = sample(pid)
        process_before = process_cpu_ns(pid)
        t0 = time.monotonic()
        if browsers:
            hold_browsers(browsers, args.seconds)
        else:
            time.sleep(args.seconds)
        after = sample(pid)
        seconds = time.monotonic() - t0
        process_ns = process_cpu_ns(pid) - process_before
        print(f"traffic {args.traffic}, browsers {sum(b.admitted for b in browsers)} admitted "
              f"of {len(browsers)}, web port {web_port}")
        report(before, after, seconds, process_ns)
        if browsers:
            print(f"browser bytes received: {sum(b.received for b in browsers)}")
        if args.screenshot:
            display, xauthority = open(display_file).read().split()
            xwd = subprocess.run(["xwd", "-root", "-silent", "-display", display],
                                 env=dict(os.environ, XAUTHORITY=xauthority),
                                 capture_output=True, check=True)
            xwd_to_png(xwd.stdout, args.screenshot)
    finally:
        for b in browsers:
            b.close()
        stop(sim, app, pid)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
