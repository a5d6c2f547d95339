"""A fake microblog service over HTTPS for the tests, recording every request.

It speaks what the station expects: GET /session/new serves the login form
with its hidden token and a session cookie; POST /session answers with a
redirect to / that sets the login cookie; GET / shows "Home" to a logged-in
client; POST / takes a status and redirects to /. For the client's own tests:
/echo answers with the request as received, /redirect/N redirects N times
(each hop setting a cookie), /status/N answers with that status, /to-http
redirects to plain http.

Run as a program (--serve FOLDER) it makes the certificates in FOLDER, serves
one port with the good certificate and one with a certificate for another
name, prints "CA <path>", "PORT <n>" and "WRONG_NAME_PORT <n>", and runs until
its standard input closes."""

import http.server
import os
import ssl
import sys
import threading
import time

from fake_certs import make_certs

TOKEN = "Tok3n-0f_the+form/20"  # 20 characters, some of them escaped in a form
LOGIN_PAGE = ('<html><body><form action="/session" method="post">'
              '<input name="authenticity_token" type="hidden" value="' + TOKEN + '"/>'
              '<input name="username"/><input name="password" type="password"/></form></body></html>')


class Request:
    def __init__(self, handler, body):
        self.time = time.monotonic()
        self.method = handler.command
        self.path = handler.path
        self.requestline = handler.requestline
        self.version = handler.request_version
        self.headers = handler.headers
        self.body = body

    def cookies(self):
        header = self.headers.get("Cookie", "")
        return dict(part.strip().split("=", 1) for part in header.split(";") if "=" in part)

    def __repr__(self):
        return f"<{self.requestline} {self.body!r}>"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def _answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _handle(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        request = Request(self, body)
        if not self.path.startswith("/__"):
            self.server.record(request)
        method, path = self.command, self.path
        if path == "/session/new" and method == "GET":
            self._answer(200, LOGIN_PAGE.encode(), [("Set-Cookie", "_session=s1; Path=/; Secure; HttpOnly")])
        elif path == "/session" and method == "POST":
            self._answer(302, b"", [("Location", "/"), ("Set-Cookie", "auth_token=a1; Path=/; Secure")])
        elif path == "/" and method == "GET":
            logged_in = request.cookies().get("auth_token") == "a1"
            home = logged_in and self.server.shows_home
            self._answer(200, b"<html><a href='/'>Home</a></html>" if home else b"<html>Sign in</html>")
        elif path == "/" and method == "POST":
            self._answer(302, b"", [("Location", "/")])
        elif path == "/echo":
            raw = (self.requestline + "\r\n" + str(self.headers)).encode("latin-1") + body
            self._answer(200, raw)
        elif path.startswith("/redirect/"):
            hops = int(path.rsplit("/", 1)[1])
            if hops == 0:
                self._answer(200, b"arrived")
            else:
                self._answer(302, b"", [("Location", f"/redirect/{hops - 1}"),
                                        ("Set-Cookie", f"hop{hops}=1; Path=/")])
        elif path == "/post-redirect":
            self._answer(302, b"", [("Location", "/echo")])
        elif path.startswith("/status/"):
            self._answer(int(path.rsplit("/", 1)[1]), b"status page")
        elif path == "/to-http":
            self._answer(302, b"", [("Location", f"http://127.0.0.1:{self.server.server_port}/echo")])
        else:
            self._answer(404, b"not here")

    do_GET = _handle
    do_POST = _handle


class FakeMicroblog(http.server.ThreadingHTTPServer):
    """Serves on 127.0.0.1 in a thread of its own. Use as a context manager."""
    daemon_threads = True

    def __init__(self, cert, shows_home=True):
        super().__init__(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*cert)
        self.socket = context.wrap_socket(self.socket, server_side=True)
        self.shows_home = shows_home
        self.requests = []
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)

    @property
    def port(self):
        return self.server_address[1]

    def record(self, request):
        with self._lock:
            self.requests.append(request)

    def recorded(self):
        with self._lock:
            return list(self.requests)

    def handle_error(self, request, client_address):
        pass  # refused handshakes are part of the tests

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self.shutdown()
        self.server_close()


def main():
    certs = make_certs(sys.argv[2])
    with FakeMicroblog(certs["server"]) as good, FakeMicroblog(certs["wrong_name"]) as wrong:
        print(f"CA {certs['ca']}\nOTHER_CA {certs['other_ca']}\nPORT {good.port}\n"
              f"WRONG_NAME_PORT {wrong.port}", flush=True)
        sys.stdin.read()


if __name__ == "__main__" and sys.argv[1:2] == ["--serve"]:
    main()
