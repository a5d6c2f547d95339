// A library without the "key" export, for tests of the plug-in call.
#include <cstdint>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void speak(std::int32_t value, std::int32_t mode) {
    (void)value;
    (void)mode;
    std::abort();
}
