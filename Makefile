# make run   installs what is missing, builds and starts the station
# make test  the same set-up, then every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps deps-build configure build run test bench clean

all: build

deps-build:
	@./scripts/install-deps.sh build

deps:
	@./scripts/install-deps.sh all

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: deps-build
	@$(MAKE) --no-print-directory build
	$(BUILD)/nembra

test: deps
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench: deps build
	@./bench/run-all.sh $(BUILD)

clean:
	rm -rf $(BUILD)
