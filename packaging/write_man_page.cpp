// Writes the manual page: its template with the SETTINGS section made from
// the settings registry.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>

#include "core/errors.h"
#include "man_settings.h"

namespace {

std::string readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw nembra::FileError(std::string("cannot read ") + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is checked after close so that a failure to flush the text also counts as a failed
// write.
void writeAll(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw nembra::FileError(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <page template> <page>\n", argv[0]);
        return 2;
    }
    try {
        // The section is built from the settings registry before the template is read; an Error
        // from reading, a missing marker or writing gives status 1, a wrong argument count status
        // 2.
        const std::string section = nembra::manSettingsSection(nembra::settingKeys());
        writeAll(argv[2], nembra::withSettingsSection(readAll(argv[1]), section));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
