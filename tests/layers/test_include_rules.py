"""The layer rule holds for src/, and the checker catches each kind of
forbidden edge in a small fixture tree."""

import os
import tempfile
import unittest

from include_rules import violations

SRC = os.path.join(os.path.dirname(__file__), "..", "..", "src")
QT_ROOT = os.environ.get("NEMBRA_QT_INCLUDES")


class LayerRule(unittest.TestCase):
    def test_the_source_tree_keeps_the_rule(self):
        self.assertEqual(violations(SRC, QT_ROOT), [])

    def test_each_forbidden_edge_is_reported(self):
        cases = [
            ("core/a.h", '#include "weather/report.h"', "its own folder and those to its left"),
            ("weather/a.cpp", '#include "devices/x.h"', "its own folder and those to its left"),
            ("web/a.cpp", '#include "devices/hid_controller.h"', "its own folder and those to its left"),
            ("publish/a.cpp", '#include "app/station.h"', "nothing includes app/"),
            ("core/a.cpp", "#include <QString>", "plain file"),
            ("weather/a.cpp", "#include <curl/curl.h>", "plain file"),
            ("web/plain.cpp", "#include <QObject>", "plain file"),
            ("web/page.cpp", "#include <QWidget>", "QtWidgets outside shell/"),
            ("devices/a.cpp", "#include <QTcpServer>", "QtNetwork outside http/ and app/"),
            ("web/net.cpp", "#include <QTcpServer>", "QtNetwork outside http/ and app/"),
            ("http/a.cpp", '#include "web/thermo_page.h"', "its own folder and those to its left"),
            ("weather/a.cpp", '#include "http/answer.h"', "its own folder and those to its left"),
            ("app/a.cpp", "#include <curl/curl.h>", "outside alerts/publish/"),
            ("alerts/a.cpp", '#include "publish/publisher.h"', "its own folder and those to its left"),
            ("publish/a.cpp", '#include "alerts/alert_module.h"', "its own folder and those to its left"),
            ("app/a.cpp", "#include <xcb/xcb.h>", "outside shell/"),
            ("publish/targets/ftp/a.cpp", '#include "publish/targets/blog/b.h"', "only through"),
            ("publish/module.cpp", '#include "publish/targets/ftp/a.h"', "only through"),
        ]
        for path, line, expected in cases:
            with self.subTest(path=path, line=line), tempfile.TemporaryDirectory() as src:
                for folder in ("core", "weather", "http", "devices", "web", "publish", "shell", "alerts", "app"):
                    os.makedirs(os.path.join(src, folder))
                with open(os.path.join(src, "web", "CMakeLists.txt"), "w") as f:
                    f.write("nembra_plain_library(nembra_web_logic plain.cpp)\n")
                os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(src, path), "w") as f:
                    f.write(line + "\n")
                found = violations(src, QT_ROOT)
                self.assertTrue(found and all(f.startswith(path) for f in found), found)
                self.assertTrue(any(expected in f for f in found), found)

    def test_allowed_edges_pass(self):
        with tempfile.TemporaryDirectory() as src:
            files = {
                "core/a.cpp": '#include "core/b.h"\n#include <string>\n#include <sys/stat.h>\n#include <cstdio>\n',
                "core/b.h": "#include <mutex>\n",
                "web/page.cpp": '#include "core/b.h"\n#include "weather/w.h"\n#include "http/server.h"\n',
                "http/server.h": '#include "weather/w.h"\n#include <QTcpServer>\n',
                "weather/w.h": '#include "core/b.h"\n',
                "shell/icon.cpp": "#include <QWidget>\n#include <xcb/xcb.h>\n",
                "app/main.cpp": '#include "web/page.h"\n#include "shell/icon.h"\n#include <QCoreApplication>\n'
                                '#include "publish/targets/targets_table.h"\n',
                "publish/targets/targets_table.h": '#include "publish/targets/ftp/ftp.h"\n',
                "publish/targets/ftp/ftp.cpp": '#include "publish/targets/ftp/ftp.h"\n#include "publish/upload.h"\n',
            }
            for path, text in files.items():
                os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(src, path), "w") as f:
                    f.write(text)
            self.assertEqual(violations(src, QT_ROOT), [])


if __name__ == "__main__":
    unittest.main()
