#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the debug build with sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

# openbox is the window manager of the window test that un-maximises the program.
# lld links the sanitizer test programs several times faster than the default linker.
PACKAGES=(cmake ninja-build g++ lld pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          nlohmann-json3-dev libmbedtls-dev libfmt-dev zlib1g-dev ccache libudev-dev socat
          python3 libwxgtk3.2-dev libgtk-3-dev libglib2.0-dev libx11-dev libxtst-dev xvfb xauth
          libboost1.81-dev chromium openbox)

tools/install_missing_packages.sh "${PACKAGES[@]}"

# The browser tests drive Chromium with playwright-core, pinned (with its checksum) by the lock
# file in webview/browser; nothing it ships is run at install time.
if [ ! -d webview/browser/node_modules/playwright-core ]; then
  if ! command -v npm >/dev/null; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
  fi
  npm ci --prefix webview/browser --ignore-scripts --no-audit --no-fund >/dev/null
fi

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/quayset-ccache}
CONFIG_ARGS=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Line tables are all that sanitizer reports need; full debug information would cost about a
# tenth of the build. A build configured by hand keeps the full -g for a debugger.
CONFIG_ARGS+=(-DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)

# ./test.sh tsan: a ThreadSanitizer build in build/tsan running every test, each in a process of
# its own as in the default build. Most libraries start threads (timers, ports, workers, replays,
# the fault-report copier); the few tests that start none cost little, and a library that starts
# threads later is covered without a list to keep. The fault-report tests, whose children crash
# on purpose inside signal handlers, run under it as well. Window tests (label gui) are left out:
# GTK itself is not built for ThreadSanitizer; what controls share with workers has plain tests.
if [ "${1:-}" = "tsan" ]; then
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUAYSET_TSAN=ON -DQUAYSET_BENCH=OFF \
        "${CONFIG_ARGS[@]}" >/dev/null
  cmake --build build/tsan -j"$(nproc)"
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
  cd build/tsan
  exec ctest -LE gui --output-on-failure -j"$(nproc)" --timeout 300
fi

BUILD_DIR=${BUILD_DIR:-build/debug}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUAYSET_SANITIZE=ON \
      "${CONFIG_ARGS[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" --timeout 300
