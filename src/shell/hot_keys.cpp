/*
 * Grabs Super+1 on the root window of every X screen, through the application's own xcb
 * connection, and watches Qt's native events for keys on those grabs. Each press that is not an
 * auto-repeat becomes one call of onPress. A grab is recorded only when the server accepts it, and
 * the destructor releases exactly those. Without an xcb application, registerHotKeys returns an
 * object that holds none.
 */
#include "shell/hot_keys.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <vector>

namespace nembra {

namespace {

class NoHotKeys final : public HotKeys {
public:
    int grabCount() const override { return 0; }
};

constexpr xcb_keysym_t kKeysymDigit1 = 0x0031;  // XK_1
constexpr int kSuper = XCB_MOD_MASK_4;
constexpr int kNumLock = XCB_MOD_MASK_2;      // NumLock on
constexpr int kCapsLock = XCB_MOD_MASK_LOCK;  // CapsLock on

class X11HotKeys final : public HotKeys, public QAbstractNativeEventFilter {
public:
    X11HotKeys(xcb_connection_t* connection, std::function<void()> onPress)
        : connection_(connection), onPress_(std::move(onPress)) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, kKeysymDigit1)) {
            // The keycode list ends with XCB_NO_SYMBOL and belongs to the caller. Several keycodes
            // may produce the digit 1, and each one is grabbed.
            for (xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code) keycodes_.push_back(*code);
            free(codes);
        }
        xcb_key_symbols_free(symbols);

        // X matches modifiers exactly, so each grab is repeated with NumLock, CapsLock and both
        // on: one keycode on one screen makes four grabs.
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem; xcb_screen_next(&it))
            for (xcb_keycode_t code : keycodes_)
                for (const int locks : {0, kNumLock, kCapsLock, kNumLock | kCapsLock})
                    grab(it.data->root, code, std::uint16_t(kSuper | locks));
        xcb_flush(connection_);
        qApp->installNativeEventFilter(this);
    }

    ~X11HotKeys() override {
        if (qApp) qApp->removeNativeEventFilter(this);
        // Only recorded grabs are released; combinations held by another program are not touched.
        for (const Grab& g : grabs_) xcb_ungrab_key(connection_, g.keycode, g.root, g.modifiers);
        xcb_flush(connection_);
    }

    int grabCount() const override { return int(grabs_.size()); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The high bit marks an event sent by a client with SendEvent; masking it lets such key
        // events match as well.
        const std::uint8_t type = event->response_type & 0x7F;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (!isOurs(*key)) return false;
        if (type == XCB_KEY_RELEASE) {
            down_ = false;
            lastRelease_ = key->time;
            return true;
        }
        // A held key repeats its press, either without releases between
        // (detectable auto-repeat) or as release and press at one instant.
        const bool repeat = down_ || (lastRelease_ && key->time == lastRelease_);
        down_ = true;
        // Example: a press at time 100 calls onPress. A release and a press both stamped 600 count
        // as a repeat. A release at 700 followed by a press at 900 calls onPress again.
        if (!repeat) onPress_();
        return true;
    }

private:
    struct Grab {
        xcb_window_t root;
        xcb_keycode_t keycode;
        std::uint16_t modifiers;
    };

    void grab(xcb_window_t root, xcb_keycode_t keycode, std::uint16_t modifiers) {
        const auto cookie =
            xcb_grab_key_checked(connection_, 1, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // xcb_request_check waits for the server's reply, so each grab costs one round trip. A
        // refused grab is never added to grabs_, so grabCount does not count it.
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            // BadAccess: another program holds this combination; it stays
            // theirs, and this program leaves it alone.
            free(error);
            return;
        }
        grabs_.push_back({root, keycode, modifiers});
    }

    bool isOurs(const xcb_key_press_event_t& key) const {
        for (const Grab& g : grabs_)
            if (g.root == key.root && g.keycode == key.detail && key.event == g.root) return true;
        return false;
    }

    xcb_connection_t* connection_;
    std::function<void()> onPress_;
    std::vector<xcb_keycode_t> keycodes_;
    std::vector<Grab> grabs_;
    bool down_ = false;
    xcb_timestamp_t lastRelease_ = 0;
};

xcb_connection_t* x11Connection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // A connection needs a QGuiApplication on the xcb platform; a plain QCoreApplication or
    // Wayland gives none.
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

std::unique_ptr<HotKeys> registerHotKeys(std::function<void()> onPress) {
    if (xcb_connection_t* connection = x11Connection())
        return std::make_unique<X11HotKeys>(connection, std::move(onPress));
    return std::make_unique<NoHotKeys>();
}

}  // namespace nembra
