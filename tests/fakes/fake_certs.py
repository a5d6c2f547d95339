"""Test certificates made with openssl at test time: a CA, a server
certificate it signed for localhost and 127.0.0.1, one it signed for another
name, and a second CA that signed nothing the tests trust."""

import os
import shutil
import subprocess
import tempfile

OPENSSL = "/usr/bin/openssl"
EC = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]


def _run(*args, cwd):
    subprocess.run([OPENSSL, *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def _ca(folder, name):
    _run("req", "-x509", *EC, "-keyout", f"{name}.key", "-out", f"{name}.pem", "-days", "2",
         "-subj", f"/CN=nembra {name}", "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)


def _server(folder, name, ca, alt_names):
    with open(os.path.join(folder, f"{name}.ext"), "w") as f:
        f.write(f"subjectAltName={alt_names}\nbasicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    _run("req", *EC, "-keyout", f"{name}.key", "-out", f"{name}.csr", "-subj", "/CN=test server", cwd=folder)
    _run("x509", "-req", "-in", f"{name}.csr", "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key",
         "-set_serial", str(int.from_bytes(os.urandom(8), "big")), "-days", "2",
         "-extfile", f"{name}.ext", "-out", f"{name}.pem", cwd=folder)


def make_certs(folder):
    """Returns the paths: ca, server (cert, key), wrong_name (cert, key), other_ca."""
    if not os.path.exists(os.path.join(folder, "wrong_name.pem")):
        _ca(folder, "ca")
        _ca(folder, "other_ca")
        _server(folder, "server", "ca", "DNS:localhost,IP:127.0.0.1")
        _server(folder, "wrong_name", "ca", "DNS:elsewhere.test")
    p = lambda name: os.path.join(folder, name)
    return {
        "ca": p("ca.pem"),
        "other_ca": p("other_ca.pem"),
        "server": (p("server.pem"), p("server.key")),
        "wrong_name": (p("wrong_name.pem"), p("wrong_name.key")),
    }


def temporary_certs(stack):
    """make_certs in a new temporary folder that `stack` (a contextlib.ExitStack)
    removes when it closes."""
    folder = tempfile.mkdtemp(prefix="nembra-certs-")
    stack.callback(shutil.rmtree, folder, True)
    return make_certs(folder)
