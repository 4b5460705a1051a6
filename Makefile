# The two commands a user needs: `make run` and `make test`.
# Everything else (bench, fuzz, sanitize) is for developers.

JOBS     ?= $(shell nproc)
BUILD    ?= build
ASAN     ?= build-asan
FUZZ     ?= build-fuzz
FUZZ_SECONDS ?= 60
PREFIX   ?= /usr/local

.PHONY: all deps build run test test-core sanitize bench fuzz fuzz-build fuzz-smoke clean \
        install package

all: build

deps:
	@scripts/install-deps

# `make test` and CI builds treat warnings as errors (SKY_WERROR); `make run`
# does not, so a new compiler's warning never keeps a user from flying.
WERROR   := $(if $(or $(filter test sanitize fuzz-build fuzz-smoke fuzz,$(MAKECMDGOALS)),$(filter true,$(CI))),ON,OFF)

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKY_WERROR=$(WERROR)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Starts the ground station in $(BUILD)/run, where it keeps its settings
# database, logs and missions, with the images and plug-in files beside it.
run: build
	@mkdir -p $(BUILD)/run
	@for d in img redist; do [ -d $$d ] && ln -sfn $(CURDIR)/$$d $(BUILD)/run/$$d || true; done
	cd $(BUILD)/run && ../apps/skyconsole/skyconsole

# The programs into $(PREFIX)/bin, images, desktop entries, icons and file
# types into $(PREFIX)/share (DESTDIR=folder to stage). The desktop learns the
# new file types from the MIME database, refreshed for a real install.
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)
	@if [ -z "$(DESTDIR)" ] && command -v update-mime-database >/dev/null; then \
	  update-mime-database $(PREFIX)/share/mime; fi

# A Debian package of the suite, made in $(BUILD).
package: build
	cd $(BUILD) && cpack

# Every test of the full build, then the cores again under ASan and UBSan,
# then every fuzz target for a few thousand inputs, so none of them rots.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory sanitize
	$(MAKE) --no-print-directory fuzz-smoke

sanitize: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DSKY_CORE_ONLY=ON -DSKY_SANITIZE=ON -DSKY_BENCH=OFF \
	  -DSKY_WERROR=ON
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $$(find $(BUILD)/bench -maxdepth 1 -type f -perm -u+x -name '*_bench' | sort); do \
	  echo "== $$b"; (cd $(BUILD)/bench && ./$$(basename $$b)) || exit 1; done

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKY_CORE_ONLY=ON -DSKY_FUZZ=ON -DSKY_BENCH=OFF \
	  -DSKY_WERROR=ON
	cmake --build $(FUZZ) -j $(JOBS)

# Each fuzz target on 2000 generated inputs: a short check that it builds and runs clean.
fuzz-smoke: fuzz-build
	@n=0; for f in $$(find $(FUZZ)/fuzz -maxdepth 1 -type f -perm -u+x -name '*_fuzz' | sort); do \
	  printf '%s: ' "$$(basename $$f)"; \
	  $$f -runs=2000 -seed=1 > $(FUZZ)/smoke.log 2>&1 || { cat $(FUZZ)/smoke.log; exit 1; }; \
	  tail -1 $(FUZZ)/smoke.log; n=$$((n + 1)); done; echo "fuzz: $$n passed, 0 failed"

# Every fuzz target for FUZZ_SECONDS seconds, each with its own corpus folder.
fuzz: fuzz-build
	@for f in $$(find $(FUZZ)/fuzz -maxdepth 1 -type f -perm -u+x -name '*_fuzz' | sort); do \
	  name=$$(basename $$f); mkdir -p $(FUZZ)/corpus/$$name; echo "== $$name"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $(FUZZ)/corpus/$$name || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
