"""MQTT peers for the tests and benchmarks: Debian's mosquitto on free
loopback ports with a generated config, a listener that accepts and never
answers, and a watching client on Debian's paho-mqtt.

Broker listeners, each on a port of its own (broker.ports[name]):
  "plain"          anonymous MQTT
  "login"          MQTT with the accounts of `users` (a password file)
  "tls"            TLS with `tls=(cert, key)`, anonymous
  "tls_wrong_name" TLS with `wrong_name=(cert, key)`, a certificate for another host
AcknowledgementHolder stands in front of it as a broker slow to acknowledge,
OlderBroker as one that speaks only MQTT 3.1.1.
The broker keeps nothing on disk, so after a restart every retained message
it holds was published anew."""

import contextlib
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

import paho.mqtt.client as paho

from harness import free_port, wait_port

MOSQUITTO = "/usr/sbin/mosquitto"
MOSQUITTO_PASSWD = "/usr/bin/mosquitto_passwd"


class Broker:
    """Use as a context manager; start() runs it, kill() and start() again
    restart it on the same ports."""

    def __init__(self, users=None, tls=None, wrong_name=None, port=None, nodelay=False):
        self.folder = tempfile.mkdtemp(prefix="nembra-broker-")
        self.ports = {"plain": port or free_port()}
        if users:
            self.ports["login"] = free_port()
        if tls:
            self.ports["tls"] = free_port()
        if wrong_name:
            self.ports["tls_wrong_name"] = free_port()
        self.proc = None
        self.config = os.path.join(self.folder, "mosquitto.conf")
        with open(self.config, "w") as f:
            f.write(self._config_text(users, tls, wrong_name) + ("set_tcp_nodelay true\n" if nodelay else ""))

    @property
    def port(self):
        return self.ports["plain"]

    def _config_text(self, users, tls, wrong_name):
        # As root, mosquitto would drop to its own user, who cannot read the
        # test's key files.
        lines = [f"user {pwd.getpwuid(os.getuid()).pw_name}", "per_listener_settings true",
                 "persistence false", "log_dest stderr", "log_type error", "log_type warning",
                 f"listener {self.ports['plain']} 127.0.0.1", "allow_anonymous true"]
        if users:
            lines += [f"listener {self.ports['login']} 127.0.0.1", "allow_anonymous false",
                      f"password_file {self._password_file(users)}"]
        for name, pair in (("tls", tls), ("tls_wrong_name", wrong_name)):
            if pair:
                lines += [f"listener {self.ports[name]} 127.0.0.1", "allow_anonymous true",
                          f"certfile {pair[0]}", f"keyfile {pair[1]}"]
        return "\n".join(lines) + "\n"

    def _password_file(self, users):
        path = os.path.join(self.folder, "passwords")
        with open(path, "w") as f:
            f.writelines(f"{user}:{password}\n" for user, password in users.items())
        # -U hashes the plain file in place: no password on a command line.
        subprocess.run([MOSQUITTO_PASSWD, "-U", path], check=True)
        return path

    def start(self):
        self.log = open(os.path.join(self.folder, "broker.log"), "ab")
        self.proc = subprocess.Popen([MOSQUITTO, "-c", self.config], stdout=self.log, stderr=self.log)
        for port in self.ports.values():
            wait_port(port, 10, self.proc)
        return self

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc = None
        self.log.close()

    def pause(self):
        """SIGSTOP: connections stay open, nothing is answered."""
        self.proc.send_signal(signal.SIGSTOP)

    def resume(self):
        self.proc.send_signal(signal.SIGCONT)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        if self.proc:
            self.resume()
            self.kill()
        shutil.rmtree(self.folder, ignore_errors=True)


class LoopbackListener:
    """A port on loopback whose connections go to _take(); each socket kept
    in .connections is closed at the end."""

    def __init__(self):
        self._sock = socket.create_server(("127.0.0.1", 0))
        self.port = self._sock.getsockname()[1]
        self.connections = []

    def _accept(self):
        while True:
            try:
                conn, _ = self._sock.accept()
            except OSError:
                return
            self._take(conn)

    def _take(self, conn):
        self.connections.append(conn)

    def __enter__(self):
        threading.Thread(target=self._accept, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self._sock.close()
        for conn in self.connections:
            conn.close()


class SilentListener(LoopbackListener):
    """A port that accepts every connection and never sends a byte."""


def packet_size(buffer):
    """The size of the first whole MQTT packet in `buffer`, or None: a type
    byte, then the remaining length in up to four 7-bit groups."""
    length, shift = 0, 0
    for i in range(1, min(len(buffer), 5)):
        length |= (buffer[i] & 0x7F) << shift
        shift += 7
        if not buffer[i] & 0x80:
            size = 1 + i + length
            return size if len(buffer) >= size else None
    return None


class BrokerRelay(LoopbackListener):
    """A loopback relay to the broker at `broker_port`; connect the client to
    .port."""

    def __init__(self, broker_port):
        super().__init__()
        self._broker_port = broker_port

    def _relay_to_broker(self, client, first_bytes, from_broker=lambda data: data):
        broker = socket.create_connection(("127.0.0.1", self._broker_port))
        self.connections += [client, broker]
        broker.sendall(first_bytes)
        threading.Thread(target=self._relay, args=(client, broker, lambda data: data), daemon=True).start()
        threading.Thread(target=self._relay, args=(broker, client, from_broker), daemon=True).start()

    @staticmethod
    def _relay(source, sink, pass_on):
        try:
            while data := source.recv(65536):
                sink.sendall(pass_on(data))
        except OSError:
            pass
        # One side gone: the other learns it as the direct connection would tell it.
        for s in (source, sink):
            with contextlib.suppress(OSError):
                s.shutdown(socket.SHUT_RDWR)


class AcknowledgementHolder(BrokerRelay):
    """A relay that passes every byte but the broker's PUBACKs: to its
    client, a broker that has not acknowledged anything yet."""

    PUBACK = 4

    def __init__(self, broker_port):
        super().__init__(broker_port)
        self.held = 0

    def _take(self, client):
        self._relay_to_broker(client, b"", self._without_acks())

    def _without_acks(self):
        """A filter over the broker's byte stream that drops whole PUBACK packets."""
        pending = bytearray()

        def pass_on(data):
            pending.extend(data)
            out = bytearray()
            while (size := packet_size(pending)) is not None:
                if pending[0] >> 4 == self.PUBACK:
                    self.held += 1
                else:
                    out += pending[:size]
                del pending[:size]
            return bytes(out)
        return pass_on


class OlderBroker(BrokerRelay):
    """A broker that speaks only MQTT 3.1.1: a CONNECT of another protocol
    level gets CONNACK 1 ("unacceptable protocol version") and the
    connection closes, as such brokers answer; a 3.1.1 one goes through to
    the real broker. .refused counts the refusals."""

    LEVEL_311 = 4
    REFUSED_VERSION = b"\x20\x02\x00\x01"

    def __init__(self, broker_port):
        super().__init__(broker_port)
        self.refused = 0

    def _take(self, client):
        threading.Thread(target=self._answer, args=(client,), daemon=True).start()

    def _answer(self, client):
        self.connections.append(client)
        connect = bytearray()
        while packet_size(connect) is None:
            data = client.recv(65536)
            if not data:
                return
            connect += data
        if self._level(connect) == self.LEVEL_311:
            return self._relay_to_broker(client, bytes(connect))
        self.refused += 1
        client.sendall(self.REFUSED_VERSION)
        client.close()

    @staticmethod
    def _level(connect):
        """The protocol level of a CONNECT: after the fixed header and the
        protocol name ("MQTT", with its two length bytes)."""
        header = 1
        while connect[header] & 0x80:
            header += 1
        return connect[header + 1 + 2 + 4]


class Watcher:
    """A paho client that records every message under its subscriptions:
    (arrival time, topic, payload as text, retained flag)."""

    def __init__(self, port, subscriptions=("#",), client_id=""):
        self.messages = []
        self._changed = threading.Condition()
        self._subscribed = threading.Event()
        self.client = paho.Client(client_id=client_id, clean_session=True)
        self.client.on_message = self._on_message
        self.client.on_subscribe = lambda *args: self._subscribed.set()
        self.client.on_connect = lambda client, *args: client.subscribe([(s, 1) for s in subscriptions])
        self.client.connect("127.0.0.1", port, keepalive=30)
        self.client.loop_start()
        if not self._subscribed.wait(10):
            raise AssertionError(f"no subscription on port {port}")

    def _on_message(self, client, userdata, msg):
        with self._changed:
            self.messages.append((time.monotonic(), msg.topic, msg.payload.decode("utf-8", "replace"),
                                  bool(msg.retain)))
            self._changed.notify_all()

    def mark(self):
        with self._changed:
            return len(self.messages)

    def wait(self, topic, payload=None, start=0, timeout=10.0):
        """The first message at index `start` or later on `topic` (any topic
        when None) with `payload` (any when None): (index, payload, retained)."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for i in range(start, len(self.messages)):
                    _, t, p, r = self.messages[i]
                    if topic in (None, t) and payload in (None, p):
                        return i, p, r
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = [(t, p) for _, t, p, _ in self.messages[start:]][-20:]
                    raise AssertionError(f"no {topic!r} = {payload!r} after {start}; last seen {seen}")
                self._changed.wait(left)

    def wait_topics(self, prefix, count, timeout=10.0):
        """Until `count` topics under `prefix` have had a message, in
        whatever order they came (retained ones may come after live ones);
        topic -> the last payload."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                found = {t: p for _, t, p, _ in self.messages if t.startswith(prefix)}
                if len(found) >= count:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"{len(found)} of {count} topics under {prefix!r}: {sorted(found)}")
                self._changed.wait(left)

    def latest(self):
        """topic -> payload of the last message on each topic."""
        with self._changed:
            return {t: p for _, t, p, _ in self.messages}

    def since(self, start):
        with self._changed:
            return list(self.messages[start:])

    def publish(self, topic, payload, retain=False):
        self.client.publish(topic, payload, qos=1, retain=retain).wait_for_publish()

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
