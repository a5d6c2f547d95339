// Writes the first settings.ini of an installation (owner-only access).
#include <cstdio>
#include <exception>

#include "core/cp1251.h"
#include "core/settings_file.h"

// Exit status 2 for a wrong argument count, 1 when ensureSettingsFile throws, 0 otherwise; the
// error text is converted from Windows-1251 to UTF-8 before it is printed.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <settings.ini>\n", argv[0]);
        return 2;
    }
    try {
        nembra::ensureSettingsFile(argv[1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", nembra::cp1251ToUtf8(e.what()).c_str());
        return 1;
    }
}
