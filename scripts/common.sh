# Shared by scripts/run and scripts/test: set-up, configure and build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# VANTREL_JOBS: parallel build and test jobs (default: the cores, at most 8).
jobs="${VANTREL_JOBS:-$(nproc 2>/dev/null || echo 4)}"
[ -z "${VANTREL_JOBS:-}" ] && [ "$jobs" -gt 8 ] && jobs=8

"$root/scripts/setup"

build_linux() {
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTREL_WERROR=ON "$@" >/dev/null
  cmake --build "$root/build" -j "$jobs"
}

# The Windows build: cross-compiled with mingw-w64, its tests run under Wine
# in a prefix of its own inside build-win/.
win_build="$root/build-win"
win_prefix="$win_build/wineprefix"
wine_env=(env WINEDEBUG=-all WINEPREFIX="$win_prefix"
          WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d")

# Makes the prefix once, serially (a first use of a new prefix by several
# processes at once is racy), then starts a persistent wineserver and Wine's
# helper processes detached from our pipes: otherwise they hold ctest's
# output pipes open and the first test seems to last the whole run.
prepare_wine() {
  mkdir -p "$win_build"
  if [ ! -f "$win_prefix/.vantrel-ready" ]; then
    rm -rf "$win_prefix"
    timeout 300 "${wine_env[@]}" wineboot -i >/dev/null 2>&1 </dev/null
    timeout 120 "${wine_env[@]}" wineserver -w </dev/null >/dev/null 2>&1 || true
    touch "$win_prefix/.vantrel-ready"
  fi
  # Fails harmlessly when a server for this prefix already runs.
  "${wine_env[@]}" wineserver -p >/dev/null 2>&1 </dev/null || true
  timeout 120 "${wine_env[@]}" wine wineboot >/dev/null 2>&1 </dev/null
}

stop_wine() {
  timeout 60 "${wine_env[@]}" wineserver -k >/dev/null 2>&1 </dev/null || true
}

# Configures build-win/ through the Qt that scripts/win-deps cross-builds
# (its bin/qt-cmake, which loads our mingw toolchain after its own), with
# that build's libcurl and libsodium. The first run builds them (minutes);
# later runs, from any clone on this machine, find them in the cache.
configure_windows() {
  local deps qt_toolchain
  deps="$("$root/scripts/win-deps")"
  qt_toolchain="$deps/lib/cmake/Qt6/qt.toolchain.cmake"
  # CMake keeps the toolchain file a build folder was first configured with:
  # a folder made with another one (no Qt, or another build of it) starts over.
  if [ -f "$win_build/CMakeCache.txt" ] &&
     ! grep -qx "CMAKE_TOOLCHAIN_FILE:[A-Z]*=$qt_toolchain" "$win_build/CMakeCache.txt"; then
    rm -rf "$win_build/CMakeCache.txt" "$win_build/CMakeFiles"
  fi
  "$deps/bin/qt-cmake" --no-warn-unused-cli -S "$root" -B "$win_build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DVANTREL_WIN_DEPS="$deps" \
    -DVANTREL_WINEPREFIX="$win_prefix" -DVANTREL_WERROR=ON "$@" >/dev/null
}

build_windows() {
  configure_windows "$@"
  cmake --build "$win_build" -j "$jobs"
}

# The fuzz targets of fuzz/: built with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer into build-fuzz/. Each target's seeds lie in
# fuzz/corpus/<target>/; what a run adds goes to a corpus folder under
# build-fuzz/, never into the tree.
fuzz_build="$root/build-fuzz"
fuzz_targets() { (cd "$root/fuzz/corpus" && ls -d -- */ | tr -d /); }

build_fuzz() {
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_WERROR=ON -DVANTREL_FUZZ=ON \
    -DVANTREL_GUI=OFF -DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF >/dev/null
  cmake --build "$fuzz_build" --target vantrel_fuzz_targets -j "$jobs"
}

# run_fuzz TARGET CORPUS LOG libFuzzer-options...: runs the target from its
# seeds and CORPUS (made empty by the caller or kept from earlier runs), its
# output in LOG; a fault's input goes to build-fuzz/artifacts/TARGET/.
# Fails when the target found a fault.
run_fuzz() {
  local target="$1" corpus="$2" log="$3"
  shift 3
  local bin="$fuzz_build/fuzz/fuzz_$target" artifacts="$fuzz_build/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  ASAN_OPTIONS="abort_on_error=1:detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    "$bin" -artifact_prefix="$artifacts" -print_final_stats=1 "$@" \
    "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1
}

# The sanitizer build: the Linux tree built with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ (VANTREL_SANITIZE), every test
# run there. Each report stops its program, so any report fails its test.
asan_build="$root/build-asan"
sanitizer_env=(env UBSAN_OPTIONS=print_stacktrace=1)

# -O1 and line tables only (-g1) take about half the compile time of -O2 -g,
# and a report still names every frame, inlined ones too, with file and line.
test_sanitized() {
  cmake -S "$root" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DVANTREL_WERROR=ON -DVANTREL_SANITIZE=ON -DVANTREL_BENCH=OFF >/dev/null
  cmake --build "$asan_build" -j "$jobs"
  "${sanitizer_env[@]}" ctest --test-dir "$asan_build" --output-on-failure -j "$jobs"
}

# The same, in the background beside the Windows build and its Wine tests
# (which wait on Wine more than they use the processors): its output goes to
# build-asan/test.log, shown whole by sanitized_wait. The job has a process
# group of its own, so sanitized_stop ends all of it.
sanitized_pid=""
sanitized_start() {
  mkdir -p "$asan_build"
  set -m
  ( SECONDS=0; test_sanitized; echo "(sanitizer build and tests: ${SECONDS} s)" ) \
    >"$asan_build/test.log" 2>&1 </dev/null &
  sanitized_pid=$!
  set +m
}

# Waits for the background run, shows its output and returns its status.
sanitized_wait() {
  local rc=0
  wait "$sanitized_pid" || rc=$?
  sanitized_pid=""
  echo "== Sanitizer build (ASan + UBSan) in build-asan/, its tests"
  cat "$asan_build/test.log"
  return "$rc"
}

# For an early exit (the Windows part failed): a background run that has
# already ended is shown whole, so its verdict is not lost; one still going
# is ended and the end of its output shown.
sanitized_stop() {
  [ -n "$sanitized_pid" ] || return 0
  if ! kill -0 "$sanitized_pid" 2>/dev/null; then
    sanitized_wait || true
    return 0
  fi
  kill -TERM -- "-$sanitized_pid" 2>/dev/null || true
  wait "$sanitized_pid" 2>/dev/null || true
  sanitized_pid=""
  echo "== Sanitizer run stopped early; the end of its output ($asan_build/test.log):"
  tail -40 "$asan_build/test.log"
}
