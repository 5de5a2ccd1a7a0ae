# make run      build Quirval and start it in this terminal (needs only a
#               compiler, CMake and ncurses: no test packages)
# make install  build and install both programs, their man pages and the
#               qvbrand completion under PREFIX (default /usr/local)
# make test     build everything and run every test (unit, scenario, tmux)
# make bench    build and run the benchmarks (and the whole program's memory,
#               system calls and CPU per entry beside ls -lR)
# make fuzz     build the fuzz targets with clang (the code under test
#               instrumented too) and run each for FUZZ_SECONDS
# make asan     build everything with AddressSanitizer and UBSan, run every test
# make package  build the Debian package (quirval_VERSION_ARCH.deb in build-run/)
# make pictures draw the README's screen pictures again from a real run

BUILD ?= build
RUN_BUILD ?= build-run
FUZZ_BUILD ?= build-fuzz
ASAN_BUILD ?= build-asan
FUZZ_SECONDS ?= 20
PREFIX ?= /usr/local
# A shell that leaves "~" after "PREFIX=" as it is (zsh does) still means
# the home directory.
INSTALL_PREFIX = $(patsubst ~%,$(HOME)%,$(PREFIX))
# What the programs alone need; the tests need the rest.
RUN_PACKAGES := cmake g++ ninja-build pkg-config libncurses-dev
PACKAGES := $(RUN_PACKAGES) libgtest-dev libgmock-dev \
            libbenchmark-dev tmux clang libclang-rt-14-dev attr \
            unzip python3 strace samba smbclient lintian osslsigncode openssl man-db screen nnn \
            dosfstools fusefat
JOBS ?= $(shell nproc)

.PHONY: all run install install-prefix test bench fuzz asan package pictures deps run-deps configure run-configure clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@./.ci/install-deps $(PACKAGES)

configure: deps
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja

run-deps:
	@./.ci/install-deps $(RUN_PACKAGES)

# The programs alone, in a build directory of their own without the tests.
run-configure: run-deps
	@test -f $(RUN_BUILD)/build.ninja || cmake -S . -B $(RUN_BUILD) -G Ninja -DBUILD_TESTING=OFF

run: run-configure
	cmake --build $(RUN_BUILD) -j $(JOBS) --target quirval
	$(RUN_BUILD)/quirval $(ARGS)

# The prefix is looked at first: one the user cannot write to is named,
# with the one that installs for that user, before anything is built.
# The programs go in stripped, as in the Debian package.
install: install-prefix run-configure
	cmake --build $(RUN_BUILD) -j $(JOBS)
	cmake --install $(RUN_BUILD) --prefix "$(INSTALL_PREFIX)" --strip

install-prefix:
	@./.ci/check-install-prefix "$(INSTALL_PREFIX)"

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Every program adds its rows to one table of ratios, printed at the end.
bench: all
	@rm -f $(BUILD)/bench_table.tsv
	@for b in $(BUILD)/*_bench; do echo "== $$b"; QUIRVAL_BENCH_TABLE=$(CURDIR)/$(BUILD)/bench_table.tsv $$b || exit 1; done
	@echo "== tests/program_bench.sh"; QUIRVAL_BENCH_TABLE=$(CURDIR)/$(BUILD)/bench_table.tsv \
	  tests/program_bench.sh $(BUILD)/quirval || test $$? = 77
	@echo; { printf 'Figure\tQuirval\tPeer or floor\tRatio\tGoal\n'; cat $(BUILD)/bench_table.tsv; } | column -t -s "$$(printf '\t')"

fuzz: deps
	@test -f $(FUZZ_BUILD)/build.ninja || CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DQUIRVAL_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@./tests/run_fuzz_targets.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Leaks count as failures; UBSan stops at the first report. The pty
# tests that fork a child beside the capture's reader thread are left out:
# the sanitizer's allocator can be caught locked at the fork, and the child
# then hangs in its first allocation (they run in the normal build). The
# whole-tree file tests (every crash point under strace, the data-safety
# table, the attackers' table, the screen pictures with their 400 MB copy,
# the package check) run
# the programs as a user would and take minutes; they run in the normal
# build, and the sanitizers see the same code through the unit tests.
ASAN_SKIP := LinuxHost.EveryWayOutRestoresTheTerminal|LinuxHost.StopAndContinueGiveBackAndRetakeKittyKeys|LinuxHost.AVt100GetsNoDelayAsText|TerminalSecret.|BrandToolTerminal.|^crash_points$$|^data_safety$$|^screen_pictures$$|^install_and_package$$|^security$$
asan: deps
	@test -f $(ASAN_BUILD)/build.ninja || cmake -S . -B $(ASAN_BUILD) -G Ninja -DQUIRVAL_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -E '$(ASAN_SKIP)'

package: run-configure
	cmake --build $(RUN_BUILD) -j $(JOBS)
	cd $(RUN_BUILD) && cpack -G DEB

pictures: all
	tools/screen_pictures.sh $(BUILD)/quirval docs

clean:
	rm -rf $(BUILD) $(RUN_BUILD) $(FUZZ_BUILD) $(ASAN_BUILD)
