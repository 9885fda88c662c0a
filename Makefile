# The two commands: `make run` and `make test`. Both install what the machine lacks first.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The Windows build: Qt for Windows built with MinGW (see scripts/build-qt-mingw-sdk.sh), its
# own build folder.
QT_MINGW_SDK ?= ../shared/qt6-mingw-w64
WIN_BUILD ?= build-win

.PHONY: all deps deps-run deps-windows configure build run sim test fuzz package bench \
	screenshots windows clean format

all: build

# Everything the tests, tools and package need.
deps:
	@bash scripts/install-deps.sh test

# Only what building and running the program needs.
deps-run:
	@bash scripts/install-deps.sh run

# The cross compiler, Wine, NSIS and ImageMagick, for `make windows`.
deps-windows:
	@bash scripts/install-deps.sh windows

configure: deps
	cmake -S . -B $(BUILD)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program alone: no tests, tools or benchmark are built.
run: deps-run
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target colvetra
	./$(BUILD)/app/colvetra

# The program against the board simulator on a pseudo-terminal (SIM_OPTS: its options).
sim: build
	@bash scripts/run-with-simulator.sh $(BUILD) $(SIM_OPTS)

# Every check, with the time each stage took: packages, formatting, the build and its tests,
# the Windows build (with Qt for Windows in QT_MINGW_SDK) and its tests under Wine, then the
# sanitizer build (clang, ASan and UBSan) and the same tests there plus a replay of the fuzz
# corpora. See scripts/run-tests.sh.
test:
	@QT_MINGW_SDK=$(QT_MINGW_SDK) WIN_BUILD=$(WIN_BUILD) \
		bash scripts/run-tests.sh $(BUILD) $(SANITIZE_BUILD) $(JOBS)

# Fuzzing for real (FUZZ_SECONDS per target), worth minutes when a parser changes; it shares
# the sanitizer build of `make test`, whose tests only replay the corpora.
fuzz: deps
	bash scripts/configure.sh sanitize $(SANITIZE_BUILD)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target record_fuzzer console_fuzzer telnet_fuzzer
	bash fuzz/run.sh $(SANITIZE_BUILD) $(FUZZ_SECONDS)

package: build
	cd $(BUILD) && cpack -G DEB

# First the program as a user runs it, on a private Xvfb: launch to window mapped against
# `colvetra --version` and CuteCom and GTKTerm when installed, and a flood drained by the
# window's console against `cat` (PROGRAM_BENCH_OPTS: --runs N launches, --rounds N and
# --seconds S of flood runs, --startup-only, --drain-only). Then the console on its own
# (DISPLAY when there is no Xvfb); BENCH_OPTS: --seconds S of each 115200-baud run, --views
# rows (skip the small-document view it is compared with), --cpu-only (only the 115200-baud
# figures).
bench:
	@bash scripts/install-deps.sh bench
	cmake -S . -B $(BUILD) -DCOLVETRA_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS) --target colvetra program_bench emptywindow console_bench
	./$(BUILD)/bench/program_bench --program $(BUILD)/app/colvetra \
		--empty-window $(BUILD)/bench/emptywindow $(PROGRAM_BENCH_OPTS)
	./$(BUILD)/bench/console_bench $(BENCH_OPTS)

# Colvetra for 64-bit Windows, cross-compiled: in $(WIN_BUILD)/, the folder that runs on a
# bare Windows machine (colvetra-VERSION-windows-x64/), its zip and the installer
# (colvetra-VERSION-setup.exe), packed with LZMA: the smallest, in most of a minute. The folder
# is configured as `make test` configures it, but for the compressor (see scripts/configure.sh).
windows: deps-windows
	QT_MINGW_SDK=$(QT_MINGW_SDK) bash scripts/configure.sh windows $(WIN_BUILD) "/SOLID lzma"
	cmake --build $(WIN_BUILD) -j $(JOBS) --target windows-zip windows-installer

# The tool that redraws the pictures in docs/ (see the README).
screenshots: deps
	cmake -S . -B $(BUILD) -DCOLVETRA_SCREENSHOTS=ON
	cmake --build $(BUILD) -j $(JOBS) --target colvetra-screenshot

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(WIN_BUILD)
