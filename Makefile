# make run    build Quirval and start it in this terminal
# make test   build everything and run every test (unit, scenario, tmux)
# make bench  build and run the benchmarks (and the whole program's memory,
#             system calls and CPU per entry beside ls -lR)
# make fuzz   build the fuzz targets with clang and run each for FUZZ_SECONDS

BUILD ?= build
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
PACKAGES := cmake g++ ninja-build pkg-config libncurses-dev libgtest-dev libgmock-dev \
            libbenchmark-dev tmux clang libclang-rt-14-dev attr \
            unzip python3 strace samba smbclient
JOBS ?= $(shell nproc)

.PHONY: all run test bench fuzz deps configure clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@./.ci/install-deps $(PACKAGES)

configure: deps
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target quirval
	./$(BUILD)/quirval $(ARGS)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: all
	@for b in $(BUILD)/*_bench; do echo "== $$b"; $$b || exit 1; done
	@echo "== tests/program_bench.sh"; tests/program_bench.sh $(BUILD)/quirval || test $$? = 77

fuzz: deps
	@test -f $(FUZZ_BUILD)/build.ninja || CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DQUIRVAL_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for f in $(FUZZ_BUILD)/*_fuzz; do echo "== $$f"; $$f -max_total_time=$(FUZZ_SECONDS) || exit 1; done

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
