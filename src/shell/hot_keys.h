// The system-wide hot key: Super+1 on X11, held from registration until the
// object goes. Without X11 (Wayland, no display) there are none.
#pragma once

#include <functional>
#include <memory>

namespace nembra {

class HotKeys {
public:
    virtual ~HotKeys() = default;
    // How many key grabs this program holds (0 without X11, or when another
    // program holds them all).
    virtual int grabCount() const = 0;
};

// Grabs Super+1 (also with NumLock and CapsLock on) on the X11 display the
// application runs on and calls onPress once per press, on the main thread;
// a held key's auto-repeat is not a press. A combination another program
// has grabbed is left to it. On any other platform nothing is grabbed.
std::unique_ptr<HotKeys> registerHotKeys(std::function<void()> onPress);

}  // namespace nembra
