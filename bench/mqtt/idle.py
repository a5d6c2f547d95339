"""Idle cost of home automation: the real station, headless, with MQTT
connected to Debian's mosquitto beside the same station with MQTT off, in
the same run: CPU time, wake-ups per second and resident memory, taken as
bench/idle/idle_cost.py takes them. Goals: CPU at most 1.2 times the station
without MQTT; wake-ups at most 10.5 a second plus the keep-alive's.

    /usr/bin/python3 bench/mqtt/idle.py <build folder> [seconds]
"""

import contextlib
import importlib.util
import os
import sys
import time

import bench_setup

bench_setup.use_build(sys.argv)

from broker import Broker, Watcher  # noqa: E402
from station import Station, default_entries, free_port  # noqa: E402

_spec = importlib.util.spec_from_file_location("idle_cost", os.path.join(bench_setup.ROOT, "bench", "idle",
                                                                         "idle_cost.py"))
idle_cost = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(idle_cost)

KEEP_ALIVE = 60  # seconds, the station's MQTT keep-alive
CPU_GOAL = 1.2
WAKE_UP_GOAL = 10.5 + 1 / KEEP_ALIVE


def figures(pid):
    return idle_cost.cpu_seconds(pid), idle_cost.switches(pid)


def main():
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    with Broker() as broker, contextlib.ExitStack() as stack:
        settings = {"mqtt off": [], "mqtt on": ["MQTT=1", f"MQTT_host=127.0.0.1:{broker.port}", "MQTT_topic=idle"]}
        stations = {}
        with Watcher(broker.port, ["idle/availability"]) as watcher:
            for name, extra in settings.items():
                entries = default_entries(free_port(), free_port()) + extra
                stations[name] = stack.enter_context(Station(entries, files=("nembra-mqtt.so",))).start()
            watcher.wait("idle/availability", "online")
        time.sleep(3)  # start-up done
        before = {name: figures(s.proc.pid) for name, s in stations.items()}
        time.sleep(seconds)
        after = {name: figures(s.proc.pid) for name, s in stations.items()}
        cpu, wake_ups = {}, {}
        for name, station in stations.items():
            cpu[name] = after[name][0] - before[name][0]
            wake_ups[name] = (after[name][1] - before[name][1]) / seconds
            print(f"{name:8s} cpu={cpu[name]:.4f} s over {seconds} s ({100 * cpu[name] / seconds:.3f} % of a core)"
                  f"  wake-ups={wake_ups[name]:.2f}/s  rss={idle_cost.rss_mb(station.proc.pid):.1f} MB")
        ratio = cpu["mqtt on"] / cpu["mqtt off"]
        print(f"cpu ratio mqtt on/off = {ratio:.2f} (goal <= {CPU_GOAL})")
        print(f"wake-ups with mqtt = {wake_ups['mqtt on']:.2f}/s, {wake_ups['mqtt on'] - wake_ups['mqtt off']:+.2f} "
              f"beside mqtt off (goal <= {WAKE_UP_GOAL:.2f})")
        for station in stations.values():
            station.stop()


if __name__ == "__main__":
    main()
