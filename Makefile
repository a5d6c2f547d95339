# make run     installs what is missing, builds and starts the station
# make test    the same set-up, then every test but the soak runs
# make check   the fast loop: builds and runs the unit tests only
# make soak    the long fault and load runs (a few minutes)
# make format  formats the sources with clang-format-14
# make deb ARCH=arm64|armhf   the Debian package, cross-built for an ARM board
# make test-arm64             the unit tests and the station's main e2e checks,
#                             cross-built for arm64 and run under qemu-user
BUILD ?= build
JOBS ?= $(shell nproc)

# Extra CMake options for every build here, e.g. a station without the
# desktop and publishing: make build CMAKE_ARGS="-DNEMBRA_DESKTOP=OFF -DNEMBRA_PUBLISH=OFF".
# HEADLESS=1 leaves out all four optional modules (desktop, publishing, MQTT,
# history) and their packages; WERROR=1 makes warnings errors.
CMAKE_ARGS ?=
ifeq ($(HEADLESS),1)
CMAKE_ARGS += -DNEMBRA_DESKTOP=OFF -DNEMBRA_PUBLISH=OFF -DNEMBRA_MQTT=OFF -DNEMBRA_HISTORY=OFF
endif
ifeq ($(WERROR),1)
CMAKE_ARGS += -DNEMBRA_WERROR=ON
endif

PREFIX ?= /opt/nembra

.PHONY: all deps deps-build deps-check configure configure-tests build build-station deb run test check soak bench \
  install fuzz check-sanitizers format clean test-arm64

all: build

deps-build:
	@HEADLESS=$(HEADLESS) ./scripts/install-deps.sh build

deps:
	@HEADLESS=$(HEADLESS) ./scripts/install-deps.sh all

deps-check:
	@HEADLESS=$(HEADLESS) ./scripts/install-deps.sh check

configure:
	@cmake -S . -B $(BUILD) $(CMAKE_ARGS) >/dev/null

configure-tests:
	@cmake -S . -B $(BUILD) -DNEMBRA_TESTS=ON $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# The station alone: the executable, its modules and the voice plug-in.
build-station: configure
	@cmake --build $(BUILD) -j$(JOBS) --target station

run: deps-build
	@$(MAKE) --no-print-directory build-station
	$(BUILD)/nembra

test: deps configure-tests
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) -LE soak

# The unit tests: every test but the end-to-end and kernel ones (label e2e),
# the soak runs and the format check, so only the build packages and
# GoogleTest are needed.
check: deps-check configure-tests
	@cmake --build $(BUILD) -j$(JOBS) --target unit_tests
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) -LE '^(e2e|soak|format)$$'

soak: deps configure-tests
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -L soak

bench: deps configure-tests build
	@./bench/run-all.sh $(BUILD)

# The Debian package, built in a folder of its own: build-deb/nembra_*.deb,
# or with ARCH=arm64 or ARCH=armhf cross-built in build-deb-<arch> with the
# toolchain file of cmake/toolchains (the target's packages come from
# install-deps.sh cross-<arch>).
HOST_ARCH := $(shell dpkg --print-architecture)
ARCH ?= $(HOST_ARCH)
TRIPLET_arm64 = aarch64-linux-gnu
TRIPLET_armhf = arm-linux-gnueabihf
ifeq ($(ARCH),$(HOST_ARCH))
DEB_BUILD = build-deb
DEB_DEPS = deb
DEB_CMAKE_ARGS =
else
ifeq ($(TRIPLET_$(ARCH)),)
$(error ARCH=$(ARCH): make deb builds for $(HOST_ARCH), arm64 or armhf)
endif
DEB_BUILD = build-deb-$(ARCH)
DEB_DEPS = cross-$(ARCH)
DEB_CMAKE_ARGS = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/$(TRIPLET_$(ARCH)).cmake
endif

deb:
	@./scripts/install-deps.sh $(DEB_DEPS)
	@cmake -S . -B $(DEB_BUILD) -DNEMBRA_PACKAGE=ON -DNEMBRA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_INSTALL_PREFIX=/usr $(DEB_CMAKE_ARGS) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(DEB_BUILD) -j$(JOBS) --target station package_docs
	cd $(DEB_BUILD) && DEB_HOST_ARCH=$(ARCH) cpack -G DEB
	@./tests/arm/check_deb_machine.sh $(ARCH) $(DEB_BUILD)/nembra_*_$(ARCH).deb

# The unit tests and the emulated checks of tests/arm, cross-built for arm64
# in build-arm64 and run under qemu-user (the toolchain file's emulator);
# tests/arm compares the station's answers with the host's build in $(BUILD).
# No kernel, display or browser tests (label e2e): those stay on the host.
ARM64_BUILD ?= build-arm64
test-arm64:
	@./scripts/install-deps.sh cross-arm64
	@$(MAKE) --no-print-directory configure-tests
	@cmake --build $(BUILD) -j$(JOBS) --target station nembra-scripted
	@cmake -S . -B $(ARM64_BUILD) -DNEMBRA_TESTS=ON -DNEMBRA_HOST_BUILD=$(CURDIR)/$(BUILD) \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/aarch64-linux-gnu.cmake $(CMAKE_ARGS) >/dev/null
	@cmake --build $(ARM64_BUILD) -j$(JOBS) --target unit_tests station nembra-scripted
	cd $(ARM64_BUILD) && ctest --output-on-failure -j$(JOBS) -LE '^(e2e|soak|format)$$' -E '$(ARM64_SLOW_TESTS)'

# Unit tests that fail under qemu-user only because the emulated code runs
# 10 to 50 times slower, excluded by name (they run on the host):
# - NoticeWindow.PanelLookAndQueuedShowsInTurn reads the notice's place at a
#   moment of its slide, which the emulated animation has not reached;
# - PageServer.ARequestFollowedByTheClientsCloseIsStillARequest counts the
#   open connections as soon as the client read the answer's end, before
#   the slower server has let go of its side.
ARM64_SLOW_TESTS = ^(NoticeWindow\.PanelLookAndQueuedShowsInTurn|PageServer\.ARequestFollowedByTheClientsCloseIsStillARequest)$$

install: deps-build
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target station
	cmake --install $(BUILD)

fuzz:
	@./scripts/fuzz.sh

check-sanitizers: deps
	@./scripts/check-sanitizers.sh

format:
	@./scripts/format.sh

clean:
	rm -rf $(BUILD)
