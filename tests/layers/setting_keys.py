"""Every settings.ini key is spelled once, in core/setting_keys.h; any other
file names it through its constant (keys::mqttHost.name)."""

import os
import re

TABLE = os.path.join("core", "setting_keys.h")
KEY = re.compile(r'SettingKey\s+\w+\{\s*"([^"]+)"')


def key_names(src):
    with open(os.path.join(src, TABLE), encoding="utf-8") as f:
        return KEY.findall(f.read())


def spelled_keys(src):
    """(file, line number, key) for each key written as a whole string
    literal outside the table."""
    literals = {f'"{name}"': name for name in key_names(src)}
    found = []
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            path = os.path.join(folder, name)
            if not name.endswith((".h", ".cpp")) or os.path.relpath(path, src) == TABLE:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    found += [(os.path.relpath(path, src), number, key) for text, key in literals.items()
                              if text in line]
    return found
