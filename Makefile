# make run   installs what is missing, builds and starts the station
# make test  the same set-up, then every test but the soak runs
# make soak  the long fault and load runs (a few minutes)
BUILD ?= build
JOBS ?= $(shell nproc)

PREFIX ?= /opt/nembra

.PHONY: all deps deps-build configure configure-tests build build-station deb run test soak bench install fuzz check-sanitizers clean

all: build

deps-build:
	@./scripts/install-deps.sh build

deps:
	@./scripts/install-deps.sh all

configure:
	@cmake -S . -B $(BUILD) >/dev/null

configure-tests:
	@cmake -S . -B $(BUILD) -DNEMBRA_TESTS=ON >/dev/null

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

soak: deps configure-tests
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -L soak

bench: deps configure-tests build
	@./bench/run-all.sh $(BUILD)

# The Debian package, built in a folder of its own: build-deb/nembra_*.deb.
deb:
	@./scripts/install-deps.sh deb
	@cmake -S . -B build-deb -DNEMBRA_PACKAGE=ON -DNEMBRA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build build-deb -j$(JOBS) --target station package_docs
	cd build-deb && cpack -G DEB

install: deps-build
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target station
	cmake --install $(BUILD)

fuzz:
	@./scripts/fuzz.sh

check-sanitizers: deps
	@./scripts/check-sanitizers.sh

clean:
	rm -rf $(BUILD)
