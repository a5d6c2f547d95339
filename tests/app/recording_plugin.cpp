// A voice plug-in for tests: appends "value mode" and a line feed to the file
// that NEMBRA_TEST_PLUGIN_LOG names, one line a call.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void key(std::int32_t value, std::int32_t mode) {
    const char* path = std::getenv("NEMBRA_TEST_PLUGIN_LOG");
    if (!path || !*path) return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%d %d\n", int(value), int(mode));
        std::fclose(f);
    }
}
