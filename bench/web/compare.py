"""The station's two web pages against nginx serving the same bytes from a
file: requests per second, p50/p99 latency and server CPU time per request
at 1, 10 and 100 concurrent clients.

Both servers are started here on loopback high ports with a listen backlog
of 5 (nginx in the foreground from a temporary prefix, one worker, keep-alive
off, no access log), pinned to core 0; the load generator runs on core 1.
They are measured alternately, A B A B ..., with the same generator; the
figures are medians over the runs, since the machine may be shared. The
listen-queue overflow count is the kernel's, for the whole machine.

    /usr/bin/python3 bench/web/compare.py <build folder> [seconds per run] [pairs of runs]
"""

import contextlib
import glob
import json
import os
import pwd
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fakes"))
import harness  # noqa: E402
from harness import free_port, wait_port  # noqa: E402

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else harness.BUILD
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 2.5
PAIRS = int(sys.argv[3]) if len(sys.argv) > 3 else 4
CONCURRENCY = (1, 10, 100)
REQUEST = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: bench\r\n\r\n"
SERVER_CORE, LOAD_CORE = "0", "1"


def fetch(port):
    return harness.fetch(port, REQUEST.encode())


def cpu_ns(pids):
    """Run time of every thread of the processes, in nanoseconds."""
    total = 0
    for pid in pids:
        for stat in glob.glob(f"/proc/{pid}/task/*/schedstat"):
            try:
                with open(stat) as f:
                    total += int(f.read().split()[0])
            except OSError:
                pass
    return total


def children(pid):
    found = []
    for path in glob.glob(f"/proc/{pid}/task/*/children"):
        with open(path) as f:
            found += [int(p) for p in f.read().split()]
    return found


def listen_overflows():
    out = subprocess.run(["nstat", "-az", "TcpExtListenOverflows"], capture_output=True, text=True).stdout
    match = re.search(r"TcpExtListenOverflows\s+(\d+)", out)
    return int(match.group(1)) if match else 0


class Station:
    def __init__(self, root):
        self.folder = os.path.join(root, "station")
        os.makedirs(self.folder)
        shutil.copy2(os.path.join(BUILD, "nembra"), self.folder)
        self.thermo, self.camera = free_port(), free_port()
        lines = [f"WEB-ServerT Port={self.thermo}", f"WEB-ServerU Port={self.camera}",
                 "img url=http://127.0.0.1/webcam/path/image.jpg", "checkS=00000000", "checkU=00000000",
                 "Twitter=0", "FTP=0"]
        with open(os.path.join(self.folder, "settings.ini"), "wb") as f:
            f.write(b"".join(line.encode() + b"\r\n" for line in lines))
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.proc = subprocess.Popen(["taskset", "-c", SERVER_CORE, os.path.join(self.folder, "nembra")],
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_port(self.thermo, 15, self.proc)
        wait_port(self.camera, 15, self.proc)

    def pids(self):
        return [self.proc.pid]

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(10)


class Nginx:
    def __init__(self, root, pages):
        self.prefix = os.path.join(root, "nginx")
        html = os.path.join(self.prefix, "html")
        os.makedirs(os.path.join(self.prefix, "logs"))
        os.makedirs(html)
        for name, body in pages.items():
            with open(os.path.join(html, name), "wb") as f:
                f.write(body)
        self.thermo, self.camera = free_port(), free_port()
        user = pwd.getpwuid(os.getuid()).pw_name
        conf = f"""
user {user};
worker_processes 1;
daemon off;
pid {self.prefix}/nginx.pid;
error_log {self.prefix}/logs/error.log;
events {{ worker_connections 1024; }}
http {{
    access_log off;
    keepalive_timeout 0;
    default_type text/html;
    server {{ listen 127.0.0.1:{self.thermo} backlog=5; root {html}; location / {{ try_files /thermo.html =404; }} }}
    server {{ listen 127.0.0.1:{self.camera} backlog=5; root {html}; location / {{ try_files /camera.html =404; }} }}
}}
"""
        path = os.path.join(self.prefix, "nginx.conf")
        with open(path, "w") as f:
            f.write(conf)
        self.proc = subprocess.Popen(["taskset", "-c", SERVER_CORE, "/usr/sbin/nginx", "-p", self.prefix,
                                      "-e", os.path.join(self.prefix, "logs", "error.log"), "-c", path],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_port(self.thermo, 15, self.proc)
        wait_port(self.camera, 15, self.proc)

    def pids(self):
        return [self.proc.pid] + children(self.proc.pid)

    def stop(self):
        self.proc.send_signal(signal.SIGQUIT)
        self.proc.wait(10)


def run_load(port, clients, seconds, server, requests=(REQUEST,)):
    """requests: sent in turn, one a connection."""
    before_cpu, before_overflows = cpu_ns(server.pids()), listen_overflows()
    out = subprocess.run(["taskset", "-c", LOAD_CORE, os.path.join(BUILD, "bench_web_load"), str(port),
                          str(clients), str(seconds), *requests], capture_output=True, text=True)
    cpu = cpu_ns(server.pids()) - before_cpu
    result = {k: float(v) for k, v in re.findall(r"(\w+)=([\d.]+)", out.stdout)}
    result["cpu_us_per_request"] = cpu / 1000 / max(result.get("requests", 0), 1)
    result["listen_overflows"] = listen_overflows() - before_overflows
    return result


def summary(runs):
    return {
        "rps": statistics.median(r["rps"] for r in runs),
        "p50_us": statistics.median(r["p50_us"] for r in runs),
        "p99_us": statistics.median(r["p99_us"] for r in runs),
        "cpu_us": statistics.median(r["cpu_us_per_request"] for r in runs),
        "errors": sum(r["errors"] for r in runs),
        "overflows": sum(r["listen_overflows"] for r in runs),
    }


def compare(page, station_port, nginx_port, station, nginx, request=REQUEST):
    requests = (request,)
    rows = []
    for clients in CONCURRENCY:
        run_load(station_port, clients, 1, station, requests)  # warm-up
        run_load(nginx_port, clients, 1, nginx, requests)
        runs = {"station": [], "nginx": []}
        for _ in range(PAIRS):  # A B A B ...
            runs["station"].append(run_load(station_port, clients, SECONDS, station, requests))
            runs["nginx"].append(run_load(nginx_port, clients, SECONDS, nginx, requests))
        a, b = summary(runs["station"]), summary(runs["nginx"])
        rows.append({"page": page, "clients": clients, "station": a, "nginx": b, "runs": runs})
        print(f"{page:6} c={clients:<3}  station {a['rps']:8.0f}/s p50 {a['p50_us']:6.0f} p99 {a['p99_us']:7.0f} µs "
              f"cpu {a['cpu_us']:6.1f} µs err {a['errors']:.0f} ovf {a['overflows']}  |  "
              f"nginx {b['rps']:8.0f}/s p50 {b['p50_us']:6.0f} p99 {b['p99_us']:7.0f} µs cpu {b['cpu_us']:6.1f} µs "
              f"err {b['errors']:.0f} ovf {b['overflows']}  |  ratios rps {a['rps'] / b['rps']:.2f} "
              f"cpu {a['cpu_us'] / b['cpu_us']:.2f} p99 {a['p99_us'] / max(b['p99_us'], 1):.2f}", flush=True)
    return rows


@contextlib.contextmanager
def scratch(prefix):
    """A folder nginx's worker can read, and a list for the servers started
    in it: each is stopped, and the folder removed, at the end."""
    root = tempfile.mkdtemp(prefix=prefix)
    os.chmod(root, 0o755)
    servers = []
    try:
        yield root, servers
    finally:
        for server in reversed(servers):
            server.stop()
        shutil.rmtree(root, ignore_errors=True)


def main():
    with scratch("nembra-bench-web-") as (root, servers):
        station = Station(root)
        servers.append(station)
        pages = {}
        for name, port in (("thermo.html", station.thermo), ("camera.html", station.camera)):
            answer = fetch(port)
            assert answer.startswith(b"HTTP/1.0 200 OK\r\nServer: KALVORA\n\r\n"), answer[:40]
            pages[name] = answer.split(b"\n\r\n", 1)[1]
        nginx = Nginx(root, pages)
        servers.append(nginx)
        assert fetch(nginx.thermo).endswith(pages["thermo.html"])
        rows = compare("thermo", station.thermo, nginx.thermo, station, nginx)
        rows += compare("camera", station.camera, nginx.camera, station, nginx)
        with open(os.path.join(BUILD, "bench-web.json"), "w") as f:
            json.dump(rows, f, indent=1)


if __name__ == "__main__":
    main()
