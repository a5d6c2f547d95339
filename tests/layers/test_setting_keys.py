"""No file but the table spells a settings key, and the check sees one that does."""

import os
import tempfile
import unittest

from setting_keys import key_names, spelled_keys

SRC = os.path.join(os.path.dirname(__file__), "..", "..", "src")


class SettingKeysSpelledOnce(unittest.TestCase):
    def test_the_source_tree_names_keys_only_through_the_table(self):
        self.assertIn("WEB-Server Bind", key_names(SRC))
        self.assertEqual(spelled_keys(SRC), [])

    def test_a_key_spelled_elsewhere_is_reported(self):
        with tempfile.TemporaryDirectory() as src:
            os.makedirs(os.path.join(src, "core"))
            os.makedirs(os.path.join(src, "mqtt"))
            with open(os.path.join(src, "core", "setting_keys.h"), "w") as f:
                f.write('inline constexpr SettingKey mqttHost{"MQTT_host", "localhost", no, Owner::mqtt};\n')
            with open(os.path.join(src, "mqtt", "a.cpp"), "w") as f:
                f.write('// MQTT_host in a comment is fine\nsettings.value("MQTT_host");\n'
                        'throw ConvertError("MQTT_host: bad");\n')
            self.assertEqual(spelled_keys(src), [(os.path.join("mqtt", "a.cpp"), 2, "MQTT_host")])


if __name__ == "__main__":
    unittest.main()
