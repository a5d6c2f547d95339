"""/metrics of the history port against nginx serving the same bytes from a
file: requests per second, p50/p99 latency and server CPU time per request at
1, 10 and 100 concurrent clients; the goal is 0.8 of nginx's requests per
second. The two servers, the generator, the pinned cores and the A B
alternation are those of bench/web/compare.py; the figures are medians over
the runs.

    /usr/bin/python3 bench/history/metrics.py <build folder> [seconds per run] [pairs of runs]
"""

import importlib.util
import json
import os
import shutil
import signal
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("web_compare", os.path.join(HERE, "..", "web", "compare.py"))
web = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(web)

REQUEST = "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: bench\r\n\r\n"
GOAL = 0.8  # of nginx's requests per second


class HistoryStation:
    """The headless station with its history module, pinned like the others."""

    def __init__(self, root, prepare=None):
        """prepare: called with the station's folder before it starts."""
        self.folder = os.path.join(root, "station")
        os.makedirs(self.folder)
        for name in ("nembra", "nembra-history.so"):
            shutil.copy2(os.path.join(web.BUILD, name), self.folder)
        if prepare:
            prepare(self.folder)
        self.history, self.camera = web.free_port(), web.free_port()
        lines = [f"WEB-ServerT Port={web.free_port()}", f"WEB-ServerU Port={self.camera}",
                 f"WEB-ServerH Port={self.history}", "checkS=00000000", "checkU=00000000", "Twitter=0", "FTP=0"]
        with open(os.path.join(self.folder, "settings.ini"), "wb") as f:
            f.write(b"".join(line.encode() + b"\r\n" for line in lines))
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.proc = subprocess.Popen(["taskset", "-c", web.SERVER_CORE, os.path.join(self.folder, "nembra")],
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        web.wait_port(self.history, 15, self.proc)

    def pids(self):
        return [self.proc.pid]

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(10)


def main():
    with web.scratch("nembra-bench-history-") as (root, servers):
        station = HistoryStation(root)
        servers.append(station)
        answer = web.harness.fetch(station.history, REQUEST.encode())
        assert answer.startswith(b"HTTP/1.0 200 OK\r\n"), answer[:40]
        metrics = answer.split(b"\r\n\r\n", 1)[1]
        # nginx serves one file for every path, so /metrics gets these bytes.
        nginx = web.Nginx(root, {"thermo.html": metrics, "camera.html": b""})
        servers.append(nginx)
        assert web.harness.fetch(nginx.thermo, REQUEST.encode()).endswith(metrics)
        rows = web.compare("metric", station.history, nginx.thermo, station, nginx, REQUEST)
        worst = min(row["station"]["rps"] / row["nginx"]["rps"] for row in rows)
        print(f"/metrics: at least {worst:.2f} of nginx's requests per second (goal >= {GOAL})", flush=True)
        with open(os.path.join(web.BUILD, "bench-history-metrics.json"), "w") as f:
            json.dump(rows, f, indent=1)


if __name__ == "__main__":
    main()
