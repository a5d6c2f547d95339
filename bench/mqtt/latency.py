"""Latency of home automation over MQTT on loopback: the scripted station
against Debian's mosquitto, closed loop (one message in flight at a time).

  report   a scripted thermometer report written to the station, to the new
           temperature at a paho subscriber;
  command  a command published by paho (QoS 1), to the output report at the
           scripted module. Each command is saved to settings.ini (written,
           flushed, renamed) before the write, as the camera page's form is:
           measured with the station's folder on disk and on tmpfs.

The broker and the paho clients run with TCP_NODELAY, as the station does:
with Nagle's algorithm on the broker, a command that follows a PUBACK to the
station waits for the station's delayed ACK (40 ms), a figure of the peers.
Goal: p99 at most 20 ms for both.

    /usr/bin/python3 bench/mqtt/latency.py <build folder> [messages]
"""

import contextlib
import socket
import sys
import tempfile
import time

import bench_setup

bench_setup.use_build(sys.argv)

from broker import Broker, Watcher  # noqa: E402
from station import ScriptedStation, default_entries, free_port  # noqa: E402
from test_fault import TimedStation  # noqa: E402

BASE = "bench/station"
DEVICES = [ScriptedStation.plug_command("thermo", 0x0000, 0x0003),
           ScriptedStation.plug_command("module", 0x0207, 0x2010)]
FOLDERS = {"disk": None, "tmpfs": "/dev/shm"}
GOAL = 0.020


def client(port, subscriptions):
    watcher = Watcher(port, subscriptions)
    watcher.client.socket().setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return watcher


def started_station(stack, broker, where):
    entries = default_entries(free_port(), free_port()) + [
        "MQTT=1", f"MQTT_host=127.0.0.1:{broker.port}", f"MQTT_topic={BASE}"]
    folder = tempfile.mkdtemp(prefix="nembra-bench-mqtt-", dir=where)
    station = stack.enter_context(TimedStation(entries, devices=DEVICES, files=("nembra-mqtt.so",), folder=folder))
    with client(broker.port, [f"{BASE}/hold/7"]) as watcher:
        station.start()
        station.wait_ready()
        watcher.wait(f"{BASE}/hold/7", timeout=10)  # the first round is out
    return station


def report_latencies(station, watcher, count):
    """Reports of 25 and 26 °C in turn (300 and 301 K), each a change."""
    seconds = []
    for i in range(count):
        start = watcher.mark()
        sent = time.monotonic()
        station.report("thermo", [0x00, 0x2C + i % 2, 0x01])
        index, _, _ = watcher.wait(f"{BASE}/temperature", str(25 + i % 2), start=start)
        seconds.append(watcher.messages[index][0] - sent)
    return seconds


def gray(i):
    return i ^ (i >> 1)


def command_latencies(station, commander, count):
    """Every hold flag on, then one output switched per command along a Gray
    code: each command gives a mask of its own among the last 256, so the
    write it caused is told from the release writes of the ticks."""
    for channel in range(8):
        commander.publish(f"{BASE}/hold/{channel}/set", "ON")
    time.sleep(0.5)
    seconds = []
    for i in range(1, count + 1):
        mask = gray(i % 256)
        channel = (mask ^ gray((i - 1) % 256)).bit_length() - 1
        start = station.mark()
        sent = time.monotonic()
        commander.client.publish(f"{BASE}/output/{channel}/set", "ON" if mask >> channel & 1 else "OFF", qos=1)
        index, _ = station.wait_line(f"out module 00 {mask:02X}", start)
        seconds.append(station.times[index] - sent)
    return seconds


def main():
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    results = {}
    with Broker(nodelay=True) as broker:
        for where, folder in FOLDERS.items():
            with contextlib.ExitStack() as stack:
                station = started_station(stack, broker, folder)
                if where == "disk":
                    with client(broker.port, [f"{BASE}/temperature"]) as watcher:
                        results["report -> subscriber"] = report_latencies(station, watcher, count)
                with client(broker.port, [f"{BASE}/unused"]) as commander:
                    results[f"command -> module write ({where})"] = command_latencies(station, commander, count)
                station.stop()
    for name, seconds in results.items():
        p99 = bench_setup.percentile(sorted(seconds), 99)
        print(bench_setup.summary(name, seconds) + f"  (goal p99 <= {GOAL * 1000:.0f} ms: "
              + ("met)" if p99 <= GOAL else "missed)"))


if __name__ == "__main__":
    main()
