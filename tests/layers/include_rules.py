"""The layer rule of src/, read from the #include lines.

    core <- weather <- http <- {devices, sensors, web, publish, shell, mqtt, history, alerts} <- app

A file includes only its own folder and folders to its left; the subsystems
never include each other; nothing includes app/. Files of the plain libraries
(the sources named by nembra_plain_library in the folders' CMakeLists.txt,
their headers, and every project header those include) and everything in
core/ and weather/ include no Qt and no third-party header. Qt Gui/Widgets and
xcb only in shell/, Qt Network only in http/ and app/, curl only in publish/ and alerts/,
hidapi and libudev only in devices/. An upload target's folder,
publish/targets/<name>/, is reached from outside only through the targets
table, so targets never include each other."""

import os
import re
import sys

RANK = {"core": 0, "weather": 1, "http": 2, "devices": 3, "sensors": 3, "web": 3, "publish": 3, "shell": 3, "mqtt": 3,
        "history": 3, "alerts": 3, "app": 4}
ALWAYS_PLAIN = {"core", "weather"}
POSIX = {"unistd.h", "fcntl.h", "pthread.h", "sched.h", "dlfcn.h", "cxxabi.h", "errno.h", "signal.h",
         "poll.h", "dirent.h", "pwd.h", "grp.h", "netdb.h", "ifaddrs.h", "termios.h", "time.h", "stdlib.h"}
POSIX_FOLDERS = ("sys/", "linux/", "netinet/", "arpa/", "bits/")
# Third-party headers that belong to one folder alone.
OWNED = [("curl/", {"publish", "alerts"}), ("xcb/", {"shell"}), ("hidapi", {"devices"}), ("libudev.h", {"devices"}),
         ("mosquitto", {"mqtt"}), ("sqlite3", {"history"})]
TARGETS = "publish/targets/"
TARGETS_TABLE = TARGETS + "targets_table.h"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def includes(path):
    with open(path, encoding="utf-8") as f:
        return INCLUDE.findall(f.read())


def is_system(header):
    return "." not in header or header in POSIX or header.startswith(POSIX_FOLDERS) or (
        header.endswith(".h") and header[:-2] in C_HEADERS)


C_HEADERS = {"assert", "ctype", "limits", "math", "stddef", "stdint", "stdio", "string", "inttypes"}


def qt_module(header, qt_root):
    """The Qt module (QtCore, QtGui, ...) a <Q...> header comes from, or None."""
    if "/" in header:
        first = header.split("/")[0]
        return first if first.startswith("Qt") else None
    if not header.startswith("Q"):
        return None
    for module in sorted(os.listdir(qt_root)) if qt_root and os.path.isdir(qt_root) else ():
        if os.path.exists(os.path.join(qt_root, module, header)):
            return module
    return "Qt?"


def plain_files(src):
    """Every file of src/ that must be plain: core/, weather/, and the plain
    libraries' sources and headers with every project header they include."""
    plain = set()
    for folder in RANK:
        directory = os.path.join(src, folder)
        if not os.path.isdir(directory):
            continue
        if folder in ALWAYS_PLAIN:
            plain.update(os.path.join(folder, n) for n in os.listdir(directory) if n.endswith((".h", ".cpp")))
        cmake = os.path.join(directory, "CMakeLists.txt")
        if os.path.exists(cmake):
            with open(cmake, encoding="utf-8") as f:
                for block in re.findall(r"nembra_plain_library\(\s*\S+([^)]*)\)", f.read()):
                    for name in block.split():
                        stem = os.path.join(folder, os.path.splitext(name)[0])
                        plain.update(p for p in (stem + ".cpp", stem + ".h") if os.path.exists(os.path.join(src, p)))
    todo = list(plain)
    while todo:
        for kind, header in includes(os.path.join(src, todo.pop())):
            if kind == '"' and header not in plain and os.path.exists(os.path.join(src, header)):
                plain.add(header)
                todo.append(header)
    return plain


def violations(src, qt_root):
    found = []
    plain = plain_files(src)
    for folder in RANK:
        directory = os.path.join(src, folder)
        for root, _, names in os.walk(directory):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    path = os.path.relpath(os.path.join(root, name), src)
                    found += [f"{path}: {problem}" for problem in check_file(src, path, folder, path in plain, qt_root)]
    return found


def target_folder(path):
    """"publish/targets/<name>/" for a path inside an upload target's folder, else None."""
    parts = path.replace(os.sep, "/").split("/")
    return "/".join(parts[:3]) + "/" if path.replace(os.sep, "/").startswith(TARGETS) and len(parts) > 3 else None


def reaches_into_a_target(path, header):
    folder = target_folder(header)
    return folder is not None and target_folder(path) != folder and path.replace(os.sep, "/") != TARGETS_TABLE


def check_file(src, path, folder, plain, qt_root):
    for kind, header in includes(os.path.join(src, path)):
        if kind == '"':
            target = header.split("/")[0]
            if target not in RANK:
                yield f'includes "{header}", which is in no layer'
            elif target == "app" and folder != "app":
                yield f'includes "{header}": nothing includes app/'
            elif target != folder and RANK[target] >= RANK[folder]:
                yield f'includes "{header}": {folder}/ may include only its own folder and those to its left'
            elif reaches_into_a_target(path, header):
                yield f"includes \"{header}\": a target's folder is reached only through {TARGETS_TABLE}"
            continue
        module = qt_module(header, qt_root)
        if plain and (module or not is_system(header)):
            yield f"includes <{header}> in a plain file"
        elif module in ("QtGui", "QtWidgets") and folder != "shell":
            yield f"includes <{header}> from {module} outside shell/"
        elif module == "QtNetwork" and folder not in ("http", "app"):
            yield f"includes <{header}> from QtNetwork outside http/ and app/"
        for prefix, owners in OWNED:
            if header.startswith(prefix) and folder not in owners:
                yield f"includes <{header}> outside {'/'.join(sorted(owners))}/"


if __name__ == "__main__":
    problems = violations(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)
    print("\n".join(problems) or "the layer rule holds")
    sys.exit(1 if problems else 0)
