// Tells a takeover from a broker that merely goes away. Two stations with
// the same client id (a cloned system image: the same /etc/machine-id and
// the same folder) take the broker's session from each other: each is
// dropped within moments of every connect. Three such short connections in
// a row are taken as that; the station then says so once and waits minutes,
// not seconds, between attempts, so that the other one keeps its session.
#pragma once

#include <chrono>
#include <optional>

namespace nembra {

class TakeoverWatch {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::seconds kShort{5};  // a connection that ends sooner was taken over
    static constexpr int kInARow = 3;
    static constexpr std::chrono::seconds kFirstPause{120};
    static constexpr std::chrono::seconds kLongestPause{600};

    // The broker accepted the login at `now`.
    void connected(TimePoint now) { connectedAt_ = now; }

    // An accepted connection ended at `now`. True once in the watch's life:
    // at the end that makes the takeover plain, when it is time to say so.
    bool ended(TimePoint now);

    // While a takeover is suspected, the pause before the next attempt: 2,
    // 4, 8, then 10 minutes. Empty otherwise (the usual pause applies).
    std::optional<std::chrono::seconds> pause();

private:
    std::optional<TimePoint> connectedAt_;
    int shortInARow_ = 0;
    int longPauses_ = 0;
    bool told_ = false;
};

}  // namespace nembra
