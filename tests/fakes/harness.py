"""What the end-to-end tests and the benchmarks share around a running
program: where the build is, free loopback ports, waiting for a port or a
condition, and one whole answer from a page server.

The e2e tests find this module on PYTHONPATH (tests/CMakeLists.txt); a bench
script puts <repo>/tests/fakes on sys.path itself."""

import fcntl
import os
import random
import shlex
import socket
import tempfile
import time

BUILD = os.path.abspath(os.environ.get("NEMBRA_BUILD",
                                       os.path.join(os.path.dirname(__file__), "..", "..", "build")))


# A program of a cross build runs under its emulator: NEMBRA_EMULATOR is its
# command line, e.g. "qemu-aarch64-static -L /" (make test-arm64 sets it).
EMULATOR = shlex.split(os.environ.get("NEMBRA_EMULATOR", ""))


def program_command(exe, *args):
    """The command line that runs one of the build's programs here."""
    return [*EMULATOR, exe, *args]


class ProcessEnded(AssertionError):
    """The process a wait was for ended before the wait was over."""

    def __init__(self, proc):
        super().__init__(f"process ended with {proc.returncode}")
        self.proc = proc


# The ports free_port() gave this process, each claimed by a lock on a file
# of its own until the process ends: test processes running side by side
# (ctest -j) never get the same one.
_CLAIMS = []
_CLAIM_FOLDER = os.path.join(tempfile.gettempdir(), "nembra-test-ports")


def _ephemeral_start():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def free_port():
    """A port that nothing listens on now and that no other test process is
    given: below the kernel's ephemeral range, where every outgoing
    connection, every fake server bound to port 0 and every passive FTP data
    connection takes its port, so none of them can take it meanwhile."""
    os.makedirs(_CLAIM_FOLDER, exist_ok=True)
    high = min(_ephemeral_start(), 32768)
    for _ in range(1000):
        port = random.randrange(10000, high)
        fd = os.open(os.path.join(_CLAIM_FOLDER, str(port)), os.O_CREAT | os.O_RDWR, 0o666)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            with socket.socket() as s:
                s.bind(("", port))  # every address, as the station listens
        except OSError:
            os.close(fd)
            continue
        _CLAIMS.append(fd)
        return port
    raise AssertionError("no free port below the ephemeral range")


def wait_port(port, timeout=10.0, proc=None):
    """Until a connection to the port succeeds. Raises ProcessEnded as soon as
    proc (a Popen, optional) has ended, since then the port will never open."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc is not None and proc.poll() is not None:
            raise ProcessEnded(proc)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return
        except OSError:
            time.sleep(0.05)
    raise AssertionError(f"port {port} never opened")


def fetch(port, request=b"GET / HTTP/1.0\r\n\r\n", timeout=10):
    """Sends one request to a port on loopback and returns every byte of the
    answer, up to the server's close."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(request)
        chunks = []
        while chunk := s.recv(65536):
            chunks.append(chunk)
        return b"".join(chunks)


def wait_for(condition, timeout, interval=0.05):
    """Polls until condition() gives a true value or the timeout passes;
    returns that value, or the last answer after the timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if value := condition():
            return value
        time.sleep(interval)
    return condition()


# What the kernel says of a running process.

def status_mb(pid, field):
    """A memory field of /proc/PID/status ("VmRSS", "VmHWM"), in MB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    raise AssertionError(f"no {field}")


def rss_mb(pid):
    """Resident memory in MB."""
    return status_mb(pid, "VmRSS")


def peak_mb(pid):
    """The largest resident memory so far (VmHWM), in MB."""
    return status_mb(pid, "VmHWM")


def cpu_seconds(pid):
    """utime + stime of the whole process, from /proc/PID/stat."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def fd_count(pid):
    """Open descriptors."""
    return len(os.listdir(f"/proc/{pid}/fd"))

