"""The camera page while the history port is busy: its p50/p99 latency idle,
then under each load, in the same run. The loads: the page over a year of
minutes asked for in a loop by one client, and the export of 31 days of
minute rows (about 1.7 MB) in a loop by 32 clients, which also meets the cap
on answers held for slow readers (the 503s are counted, as bad answers). The
goal is a p99 under load within 2 ms of the idle p99: a long history answer
must not hold up the page that switches the outputs.

The station runs headless with its history module on a history.db of 365
days of generated minute rows that end today, pinned to core 0 like the
servers of bench/web/compare.py; both load generators run on core 1. Each
figure is the median over the runs, idle and loaded alternating.

    /usr/bin/python3 bench/history/busy_year.py <build folder> [seconds per run] [runs]
"""

import datetime
import importlib.util
import json
import os
import re
import statistics
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("history_metrics", os.path.join(HERE, "metrics.py"))
metrics = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(metrics)
web = metrics.web

SECONDS = float(web.sys.argv[2]) if len(web.sys.argv) > 2 else 4.0
RUNS = int(web.sys.argv[3]) if len(web.sys.argv) > 3 else 3
REQUEST = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: bench\r\n\r\n"
GOAL_US = 2000  # the most the camera page's p99 may grow under the history port's load
EXPORT_CLIENTS = 32
EXPORT_DAYS = 31  # the most days of minute rows in one export


def fill_a_year(folder):
    """365 days of minute rows that end today in the station's history.db."""
    subprocess.run([os.path.join(web.BUILD, "nembra-history-fill"), os.path.join(folder, "history.db"), "365",
                    datetime.date.today().isoformat()], check=True, capture_output=True)


def load(port, clients, seconds):
    return subprocess.Popen(["taskset", "-c", web.LOAD_CORE, os.path.join(web.BUILD, "bench_web_load"), str(port),
                             str(clients), str(seconds), REQUEST], stdout=subprocess.PIPE, text=True)


def figures(proc):
    out, _ = proc.communicate()
    return {k: float(v) for k, v in re.findall(r"(\w+)=([\d.]+)", out)}


def export_request():
    today = datetime.date.today()
    first = today - datetime.timedelta(days=EXPORT_DAYS - 1)
    return f"GET /history.csv?from={first}&to={today} HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: bench\r\n\r\n"


def camera_under(station, request, clients):
    """The camera page idle, then while `clients` ask the history port for
    `request` in a loop; each list has one figures dict per run."""
    idle, busy, history = [], [], []
    for _ in range(RUNS):
        idle.append(figures(load(station.camera, 1, SECONDS)))
        loop = subprocess.Popen(["taskset", "-c", web.LOAD_CORE, os.path.join(web.BUILD, "bench_web_load"),
                                 str(station.history), str(clients), str(SECONDS + 1), request],
                                stdout=subprocess.PIPE, text=True)
        busy.append(figures(load(station.camera, 1, SECONDS)))
        history.append(figures(loop))
    return idle, busy, history


def median_row(runs):
    return {key: statistics.median(r.get(key, 0) for r in runs) for key in ("p50_us", "p99_us", "rps", "bad_answers")}


def main():
    with web.scratch("nembra-bench-busy-") as (root, servers):
        station = metrics.HistoryStation(root, fill_a_year)
        servers.append(station)
        camera = station.camera
        web.wait_port(camera, 15, station.proc)
        # The port opens before the history joins it (503 until then).
        page = b""
        for _ in range(100):
            page = web.harness.fetch(station.history, REQUEST.encode())
            if not page.startswith(b"HTTP/1.0 503"):
                break
            time.sleep(0.1)
        assert page.startswith(b"HTTP/1.0 200 OK\r\n") and page.count(b"<svg") == 4, page[:80]
        figures(load(camera, 1, 1))  # warm-up
        scenarios = (("the year page", REQUEST, 1), (f"{EXPORT_CLIENTS} loops on the {EXPORT_DAYS}-day export",
                                                     export_request(), EXPORT_CLIENTS))
        report = {}
        for name, request, clients in scenarios:
            idle, busy, history = camera_under(station, request, clients)
            row = {"camera idle": median_row(idle), f"camera under {name}": median_row(busy),
                   name: median_row(history)}
            for label, f in row.items():
                print(f"{label:44} p50 {f['p50_us']:8.0f} µs  p99 {f['p99_us']:8.0f} µs  {f['rps']:8.1f}/s"
                      f"  {f['bad_answers']:.0f} not 200", flush=True)
            grown = row[f"camera under {name}"]["p99_us"] - row["camera idle"]["p99_us"]
            print(f"camera p99 grows by {grown:.0f} µs under {name} (goal <= {GOAL_US})", flush=True)
            report[name] = {"summary": row, "idle": idle, "busy": busy, "history": history}
        with open(os.path.join(web.BUILD, "bench-history-busy.json"), "w") as f:
            json.dump(report, f, indent=1)

if __name__ == "__main__":
    main()
