# Two commands for a new user: `make run` and `make test`. Both install what is
# missing (scripts/setup.sh) and build into build/, whose bin/ is the program folder.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
BUILD_TSAN ?= build-tsan
# The test programs whose threads ThreadSanitizer checks, without the tests
# that start the real interpreter (this build makes no Python module). The
# model run's real-module fixture skips by itself; these cases do not.
TSAN_TESTS ?= test_ui_workspace_tree test_ui_modelbuilder test_ui_workspace_console
TSAN_SKIP  ?= TreeRealModule.*:ForeignObjectsRealModule.*:ModelFile.SavedFileRunsInTheModule
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
PY         := .venv/bin/python

.PHONY: all setup setup-fuzz configure build run test test-asan test-tsan bench fuzz shots clean

all: build

setup:
	@bash scripts/setup.sh

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program's targets only: no test program is built before the window opens.
run: configure
	cmake --build $(BUILD) --target program -j $(JOBS)
	@bash scripts/run.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Screenshots to look at: every scenario in tests/ui/shots on its own Xvfb, into $(BUILD)/shots.
shots: build
	@bash tests/ui/shots.sh $(BUILD)

$(BUILD_ASAN)/build.ninja: | setup
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMBRIX_SANITIZE=ON

test-asan: setup $(BUILD_ASAN)/build.ninja
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ctest --output-on-failure -j $(JOBS)

$(BUILD_TSAN)/build.ninja: | setup
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_TSAN=ON

test-tsan: setup $(BUILD_TSAN)/build.ninja
	cmake --build $(BUILD_TSAN) --target $(TSAN_TESTS) -j $(JOBS)
	for t in $(TSAN_TESTS); do TSAN_OPTIONS=halt_on_error=1 $(BUILD_TSAN)/tests/$$t --gtest_filter=-$(TSAN_SKIP) || exit 1; done

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@bash bench/run.sh $(BUILD)

# Fuzzing, not part of `make test`: clang with libFuzzer, ASan and UBSan, each
# target for FUZZ_SECONDS (FUZZ_JOBS at a time; FUZZ_TARGETS to pick some).
setup-fuzz: setup
	@bash scripts/setup_fuzz.sh

$(BUILD_FUZZ)/build.ninja: | setup-fuzz
	cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DOMBRIX_FUZZ=ON

fuzz: setup-fuzz $(BUILD_FUZZ)/build.ninja
	cmake --build $(BUILD_FUZZ) --target fuzzers -j $(JOBS)
	@bash fuzz/run.sh $(BUILD_FUZZ) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_TSAN)
