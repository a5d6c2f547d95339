"""The built manual page: man renders it without a warning, and its SETTINGS
section names every key of the settings registry (src/core/setting_keys.h),
each with its default."""

import os
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "layers"))
from setting_keys import key_names  # noqa: E402

SRC = os.path.join(HERE, "..", "..", "src")
PAGE = os.environ.get("NEMBRA_MAN_PAGE", "")


def render(locale):
    if not os.path.isfile(PAGE):
        raise AssertionError(f"no built manual page at {PAGE!r}: build the target man_page first")
    env = dict(os.environ, MANWIDTH="80", LC_ALL=locale, MAN_DISABLE_SECCOMP="1")
    done = subprocess.run(["man", "--warnings", "-l", PAGE], capture_output=True, text=True, env=env, timeout=60)
    return done.returncode, done.stdout, done.stderr


class ManPage(unittest.TestCase):
    def test_renders_without_warnings(self):
        for locale in ("C.UTF-8", "C"):
            with self.subTest(locale):
                code, text, warnings = render(locale)
                self.assertEqual((code, warnings), (0, ""))
                self.assertIn("SETTINGS", text)

    def test_names_every_registry_key_with_its_default(self):
        _, text, _ = render("C.UTF-8")
        section = text[text.index("\nSETTINGS\n"):text.index("\nSIGNALS\n")]
        names = key_names(SRC)
        self.assertIn("WEB-Server Bind", names)
        for name in names:
            with self.subTest(name):
                # The tag, on its own line or before the meaning, then the
                # meaning and a line with the default.
                paragraph = re.search(r"^ {7}" + re.escape(name) + r"(?: +|\n {14})(.*\n(?: {14}.*\n)*)", section, re.M)
                self.assertIsNotNone(paragraph, name)
                # A word hyphenated at a line end is one word.
                words = re.sub("\u2010\n *", "", paragraph.group(1))
                self.assertRegex(words, r"\n {14}Default: .+,\s+(one\s+of|not\s+among)\s+the\s+default\s+lines\.\n$")

if __name__ == "__main__":
    unittest.main()
