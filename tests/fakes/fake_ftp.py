"""FTP servers for the tests, on pyftpdlib (Debian's python3-pyftpdlib).

FakeFtp serves a temporary root (with or without the folder "cnt") for one
account and records every command (the password masked) and the raw bytes of
every upload, before pyftpdlib's ASCII mode turns CR LF into LF. Modes:
"normal"; "no_data", which accepts PORT and STOR but never connects to the
data port; "silent", a bare socket that accepts and never greets.

Run as a program (--serve FOLDER) it serves a normal server with "cnt" and one
without under FOLDER, prints "PORT <n>" and "NO_CNT_PORT <n>", writes the raw
bytes of the n-th upload to FOLDER/raw-<n>, and runs until standard input
closes."""

import logging
import os
import shutil
import socket
import sys
import tempfile
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer

USER = "station"
PASSWORD = "s3cret&p+ss=word"

# Quiet: a handler of our own keeps pyftpdlib from installing its stderr log.
logging.getLogger("pyftpdlib").addHandler(logging.NullHandler())
logging.getLogger("pyftpdlib").setLevel(logging.CRITICAL)


class FakeFtp:
    def __init__(self, mode="normal", with_cnt=True, raw_folder=None):
        self.mode = mode
        self.root = tempfile.mkdtemp(prefix="nembra-ftp-")
        if with_cnt:
            os.mkdir(os.path.join(self.root, "cnt"))
        self.commands = []  # (monotonic time, command, argument)
        self.uploads = []   # raw bytes of each upload, as they came
        self.connections = 0
        self._raw_folder = raw_folder
        self._lock = threading.Lock()
        self._thread = None
        if mode == "silent":
            self._sock = socket.create_server(("127.0.0.1", 0))
            self._held = []
            self.port = self._sock.getsockname()[1]
        else:
            self._server = FTPServer(("127.0.0.1", 0), self._handler_class(), ioloop=IOLoop())
            self.port = self._server.address[1]

    # --- what the tests read

    def seen(self, command):
        with self._lock:
            return [(t, arg) for t, cmd, arg in self.commands if cmd == command]

    def command_lines(self):
        with self._lock:
            return [f"{cmd} {arg}".rstrip() for _, cmd, arg in self.commands]

    def stored(self):
        path = os.path.join(self.root, "cnt", "zpt.txt")
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    # --- recording

    def _record_command(self, cmd, arg):
        with self._lock:
            self.commands.append((time.monotonic(), cmd, "****" if cmd == "PASS" else arg))

    def _record_upload_start(self):
        with self._lock:
            self.uploads.append(bytearray())
            return len(self.uploads) - 1

    def _record_upload_bytes(self, index, chunk):
        with self._lock:
            self.uploads[index] += chunk
            data = bytes(self.uploads[index])
        if self._raw_folder:
            with open(os.path.join(self._raw_folder, f"raw-{index + 1}"), "wb") as f:
                f.write(data)

    def _handler_class(self):
        fake = self
        authorizer = DummyAuthorizer()
        authorizer.add_user(USER, PASSWORD, fake.root, perm="elradfmwMT")

        class RecordingDTP(DTPHandler):
            def enable_receiving(self, type, cmd):
                super().enable_receiving(type, cmd)
                index = fake._record_upload_start()
                convert = self._data_wrapper

                def wrapper(chunk):
                    fake._record_upload_bytes(index, chunk)
                    return convert(chunk) if convert else chunk
                self._data_wrapper = wrapper

        class Handler(FTPHandler):
            dtp_handler = RecordingDTP
            timeout = 120
            auth_failed_timeout = 0.1

            def on_connect(self):
                with fake._lock:
                    fake.connections += 1

            def pre_process_command(self, line, cmd, arg):
                fake._record_command(cmd, arg or "")
                super().pre_process_command(line, cmd, arg)

            if fake.mode == "no_data":
                def ftp_PORT(self, line):
                    self.respond("200 Active data connection established.")

                def ftp_STOR(self, file, mode="w"):
                    self.respond("150 File status okay. About to open data connection.")

        Handler.authorizer = authorizer
        return Handler

    # --- running

    def _serve_silent(self):
        while True:
            try:
                conn, _ = self._sock.accept()
            except OSError:
                return
            with self._lock:
                self.connections += 1
            self._held.append(conn)

    def __enter__(self):
        target = self._serve_silent if self.mode == "silent" else self._server.serve_forever
        kwargs = {} if self.mode == "silent" else {"timeout": 0.1, "handle_exit": False}
        self._thread = threading.Thread(target=target, kwargs=kwargs, daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        if self.mode == "silent":
            self._sock.close()
            for conn in self._held:
                conn.close()
        else:
            self._server.close_all()
        self._thread.join(timeout=5)
        shutil.rmtree(self.root, ignore_errors=True)


def main():
    folder = sys.argv[2]
    with FakeFtp(raw_folder=folder) as normal, FakeFtp(with_cnt=False) as no_cnt:
        print(f"PORT {normal.port}\nNO_CNT_PORT {no_cnt.port}", flush=True)
        sys.stdin.read()


if __name__ == "__main__" and sys.argv[1:2] == ["--serve"]:
    main()
