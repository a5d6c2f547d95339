// The bare minimum a 100 ms ticker costs: one thread sleeping to a steady
// schedule, doing nothing. The idle benchmark measures nembra against it.
#include <chrono>
#include <thread>

int main() {
    using namespace std::chrono;
    auto due = steady_clock::now();
    std::thread([&] {
        for (;;) {
            due += milliseconds(100);
            std::this_thread::sleep_until(due);
        }
    }).join();
}
