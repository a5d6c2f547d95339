"""The camera page with and without a change to save, beside nginx serving a
static file of the same size in the same run: requests per second, p50/p99
latency and server CPU time per request, at 1 and 10 concurrent clients, with
the station's folder on tmpfs and on disk.

Without a change, the station finds that settings.ini already holds the
settings and writes nothing. With one (channel 0 switched on and off in turn,
held, so every request changes the file), each request writes a new file,
flushes it and the folder to disk and renames it over the old one. The two
servers, the generator, the pinned cores and the A B alternation are those of
bench/web/compare.py; the figures are medians over the runs.

    /usr/bin/python3 bench/files/camera_saves.py <build folder> [seconds per run] [pairs of runs]
"""

import contextlib
import importlib.util
import json
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("web_compare", os.path.join(HERE, "..", "web", "compare.py"))
web = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(web)

CONCURRENCY = (1, 10)
HEAD = " HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: bench\r\n\r\n"
MODES = {
    "same": ("GET /" + HEAD,),
    "change": ("GET /?ch0=1&sh0=1" + HEAD, "GET /?ch0=0&sh0=1" + HEAD),
}
GOAL_WITHOUT_CHANGE = 0.5  # of nginx's requests per second
FOLDERS = {"tmpfs": "/dev/shm", "disk": web.BUILD}


def file_system(path):
    return subprocess.run(["stat", "-f", "-c", "%T", path], capture_output=True, text=True).stdout.strip()


def version(path):
    """Tells a rewritten file from the same one; ext4 hands a freed inode out again."""
    st = os.stat(path)
    return st.st_ino, st.st_mtime_ns


def compare_mode(where, mode, station, nginx, settings):
    rows = []
    for clients in CONCURRENCY:
        web.run_load(station.camera, clients, 1, station, MODES[mode])  # warm-up
        web.run_load(nginx.camera, clients, 1, nginx)
        before = version(settings)
        runs = {"station": [], "nginx": []}
        for _ in range(web.PAIRS):  # A B A B ...
            runs["station"].append(web.run_load(station.camera, clients, web.SECONDS, station, MODES[mode]))
            runs["nginx"].append(web.run_load(nginx.camera, clients, web.SECONDS, nginx))
        rewritten = version(settings) != before
        if rewritten != (mode == "change"):
            raise SystemExit(f"{where} {mode}: settings.ini {'was' if rewritten else 'was not'} rewritten")
        a, b = web.summary(runs["station"]), web.summary(runs["nginx"])
        ratio = a["rps"] / b["rps"]
        goal = f"  (goal >= {GOAL_WITHOUT_CHANGE})" if mode == "same" else ""
        print(f"{where:5} {mode:6} c={clients:<3} station {a['rps']:8.0f}/s p50 {a['p50_us']:6.0f} "
              f"p99 {a['p99_us']:7.0f} µs cpu {a['cpu_us']:6.1f} µs err {a['errors']:.0f}  |  "
              f"nginx {b['rps']:8.0f}/s p50 {b['p50_us']:6.0f} p99 {b['p99_us']:7.0f} µs cpu {b['cpu_us']:6.1f} µs "
              f"err {b['errors']:.0f}  |  rps ratio {ratio:.2f}{goal}", flush=True)
        rows.append({"folder": where, "mode": mode, "clients": clients, "station": a, "nginx": b,
                     "rps_ratio": ratio, "runs": runs})
    return rows


def measure(where, base):
    root = tempfile.mkdtemp(prefix="nembra-bench-files-", dir=base)
    os.chmod(root, 0o755)
    with contextlib.ExitStack() as cleanup:  # last in, first out
        cleanup.callback(shutil.rmtree, root, ignore_errors=True)
        station = web.Station(root)
        cleanup.callback(station.stop)
        settings = os.path.join(station.folder, "settings.ini")
        page = web.fetch(station.camera).split(b"\n\r\n", 1)[1]
        nginx = web.Nginx(root, {"thermo.html": page, "camera.html": page})
        cleanup.callback(nginx.stop)
        print(f"{where}: {root} ({file_system(root)}), page {len(page)} bytes", flush=True)
        return [row for mode in MODES for row in compare_mode(where, mode, station, nginx, settings)]


def main():
    rows = []
    for where, base in FOLDERS.items():
        rows += measure(where, base)
    with open(os.path.join(web.BUILD, "bench-files.json"), "w") as f:
        json.dump(rows, f, indent=1)


if __name__ == "__main__":
    main()
