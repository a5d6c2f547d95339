#!/bin/sh
# Installs what building, running and testing the station needs on Debian 12.
# Idempotent: asks apt-get only for packages that are missing, and says nothing
# when everything is already there.
set -eu

BUILD_PACKAGES="cmake make g++ ccache pkg-config qt6-base-dev qt6-qpa-plugins libgl-dev \
  libx11-dev libxcb1-dev libxcb-keysyms1-dev libhidapi-dev libudev-dev \
  libcurl4-openssl-dev libespeak-ng-dev espeak-ng-data fonts-liberation qt6-wayland"

# The real-kernel HID tests (tests/kernel): Debian's kernel booted under qemu
# with a busybox initramfs; util-linux for setpriv inside the guest.
KERNEL_TEST_PACKAGES="qemu-system-x86 linux-image-amd64 busybox-static util-linux"

TEST_PACKAGES="libgtest-dev libgmock-dev xvfb trayer xdotool x11-utils xcompmgr imagemagick \
  python3-pyftpdlib python3-selenium chromium chromium-driver openssl \
  nginx-light iproute2 $KERNEL_TEST_PACKAGES"

# Home automation over MQTT: libmosquitto to build; the broker, its clients and paho for the tests.
BUILD_PACKAGES="$BUILD_PACKAGES libmosquitto-dev"
TEST_PACKAGES="$TEST_PACKAGES mosquitto mosquitto-clients python3-paho-mqtt"

# History: SQLite to build; Prometheus' text parser and libfaketime (a test clock) for the tests.
BUILD_PACKAGES="$BUILD_PACKAGES libsqlite3-dev"
TEST_PACKAGES="$TEST_PACKAGES python3-prometheus-client faketime"

# Alerts: a real SMTP server with STARTTLS for the e-mail channel's tests.
TEST_PACKAGES="$TEST_PACKAGES python3-aiosmtpd"

# The tray icon on a StatusNotifierItem host: a watcher and a host on a private session bus.
TEST_PACKAGES="$TEST_PACKAGES dbus-daemon dbus-bin python3-dbus haskell-status-notifier-item-utils \
  haskell-gtk-sni-tray-utils"

# The pinned formatter of make format and of the test format_check.
FORMAT_PACKAGES="clang-format-14"
TEST_PACKAGES="$TEST_PACKAGES $FORMAT_PACKAGES"

# make check: the unit tests, GoogleTest and the two small peers they start
# (the FTP fake on pyftpdlib, openssl for the HTTPS fake's certificates); no
# browser, qemu or kernel.
CHECK_PACKAGES="libgtest-dev libgmock-dev python3-pyftpdlib openssl $FORMAT_PACKAGES"

FUZZ_PACKAGES="clang libclang-rt-14-dev"

# HEADLESS=1 (make ... HEADLESS=1): a build without the desktop, publishing,
# MQTT and history needs none of their packages.
if [ "${HEADLESS:-}" = 1 ]; then
  BUILD_PACKAGES="cmake make g++ pkg-config qt6-base-dev libhidapi-dev libudev-dev"
fi

# make deb: dpkg-shlibdeps finds the library dependencies; lintian checks it.
DEB_PACKAGES="dpkg-dev file fakeroot lintian"

# make deb ARCH=arm64|armhf and make test-arm64: the target's dev packages
# beside the host's (multiarch), its cross compiler, Qt's host tools (moc, rcc
# and uic stay amd64) and qemu-user to run the target's programs. Asked for by
# these targets only, never by make run or make test.
cross_packages() {
  arch=$1
  libs="qt6-base-dev libgl-dev libx11-dev libxcb1-dev libxcb-keysyms1-dev libhidapi-dev \
    libudev-dev libcurl4-openssl-dev libespeak-ng-dev libmosquitto-dev libsqlite3-dev \
    libgtest-dev libgmock-dev libfaketime"
  echo "cmake make pkg-config crossbuild-essential-$arch qt6-base-dev-tools qemu-user-static \
    espeak-ng-data $DEB_PACKAGES mosquitto python3-paho-mqtt faketime"
  for lib in $libs; do echo "$lib:$arch"; done
}

case "${1:-all}" in
  cross-arm64 | cross-armhf)
    CROSS_ARCH=${1#cross-}
    WANTED=$(cross_packages "$CROSS_ARCH")
    ;;
  build) WANTED="$BUILD_PACKAGES" ;;
  check) WANTED="$BUILD_PACKAGES $CHECK_PACKAGES" ;;
  fuzz) WANTED="$BUILD_PACKAGES $FUZZ_PACKAGES" ;;
  deb) WANTED="$BUILD_PACKAGES $DEB_PACKAGES" ;;
  *) WANTED="$BUILD_PACKAGES $TEST_PACKAGES $DEB_PACKAGES" ;;
esac

missing=""
for pkg in $WANTED; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $pkg"
  fi
done

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# A new foreign architecture makes every package of it missing, so the
# apt-get update below follows.
if [ -n "${CROSS_ARCH:-}" ] && ! dpkg --print-foreign-architectures | grep -qx "$CROSS_ARCH"; then
  $SUDO dpkg --add-architecture "$CROSS_ARCH"
fi

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
