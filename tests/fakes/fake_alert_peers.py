"""Fake peers of the station's alert channels, on loopback: an HTTP and an
HTTPS server standing for the push service and the webhook, and a real SMTP
server (aiosmtpd) that requires STARTTLS and a login.

HTTP(S): a POST to any path is recorded and answered 200; /status/N answers
N; /hang is recorded as it arrives (as hang-n) and answered only after a
minute. SMTP: the login "station" with the
password "s3cret"; every message is recorded.

Run as a program (--serve FOLDER) it makes the certificates in FOLDER,
records request n as FOLDER/http-n.txt (request line, headers, blank line,
body) and mail n as FOLDER/mail-n.txt (envelope lines "MAIL FROM", "RCPT TO",
then the message), prints "CA", "HTTP_PORT", "HTTPS_PORT" and "SMTP_PORT",
and runs until its standard input closes."""

import http.server
import itertools
import os
import socket
import ssl
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

from fake_certs import make_certs

LOGIN, PASSWORD = b"station", b"s3cret"


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.counter = itertools.count(1)
        self.lock = threading.Lock()

    def write(self, kind, data):
        with self.lock:
            n = next(self.counter)
        path = os.path.join(self.folder, f"{kind}-{n}.txt")
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.rename(path + ".part", path)  # a reader never sees half a record


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        if self.path == "/hang":
            self.server.recorder.write("hang", (self.requestline + "\r\n").encode() + bytes(self.headers) + body)
            time.sleep(60)
            return
        self.server.recorder.write("http", (self.requestline + "\r\n").encode() + bytes(self.headers) + body)
        status = int(self.path[len("/status/"):]) if self.path.startswith("/status/") else 200
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.end_headers()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, recorder, certs=None):
        super().__init__(("127.0.0.1", 0), Handler)
        self.recorder = recorder
        if certs:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*certs["server"])
            self.socket = context.wrap_socket(self.socket, server_side=True)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def port(self):
        return self.server_address[1]


class MailHandler:
    def __init__(self, recorder):
        self.recorder = recorder

    async def handle_DATA(self, server, session, envelope):
        head = f"MAIL FROM {envelope.mail_from}\r\n" + "".join(f"RCPT TO {r}\r\n" for r in envelope.rcpt_tos)
        tls = "TLS yes\r\n" if session.ssl else "TLS no\r\n"
        self.recorder.write("mail", (head + tls + "\r\n").encode() + envelope.original_content)
        return "250 OK"


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and (auth_data.login, auth_data.password) == (LOGIN, PASSWORD)
    # handled=False: the server itself answers a refused login (535); the
    # default means "already answered" and leaves the client waiting.
    return AuthResult(success=ok, handled=False)


def free_port():
    # The controller checks its server by connecting to the port it was given,
    # so it needs a real one, not 0.
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_smtp(recorder, certs):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(*certs["server"])
    controller = Controller(MailHandler(recorder), hostname="127.0.0.1", port=free_port(), tls_context=context,
                            require_starttls=True, authenticator=authenticate, auth_require_tls=True,
                            server_hostname="localhost")
    controller.start()
    return controller


def main():
    folder = sys.argv[2]
    certs = make_certs(folder)
    recorder = Recorder(folder)
    plain, secure = Server(recorder), Server(recorder, certs)
    smtp = start_smtp(recorder, certs)
    print(f"CA {certs['ca']}\nHTTP_PORT {plain.port}\nHTTPS_PORT {secure.port}\nSMTP_PORT {smtp.port}", flush=True)
    sys.stdin.read()
    smtp.stop()


if __name__ == "__main__" and sys.argv[1:2] == ["--serve"]:
    main()
