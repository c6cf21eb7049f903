#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the program (Release, build/release) and starts it.
#   ./run.sh             the program, with the user's own settings
#   ./run.sh --simulate  the program against a simulated gateway with a few NMEA 2000 nodes on a
#                        pseudo-terminal, in a home of its own, build/simulate-home, that is kept
#                        between runs (nothing of the user's is touched); no hardware needed
set -euo pipefail
cd "$(dirname "$0")"

SIMULATE=0
case "${1:-}" in
  --simulate) SIMULATE=1 ;;
  "") ;;
  *) echo "usage: $0 [--simulate]" >&2; exit 2 ;;
esac

PACKAGES=(cmake ninja-build g++ pkg-config nlohmann-json3-dev libmbedtls-dev libfmt-dev zlib1g-dev
          ccache libudev-dev libwxgtk3.2-dev libgtk-3-dev libglib2.0-dev libboost1.81-dev)

tools/install_missing_packages.sh "${PACKAGES[@]}"

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/quayset-ccache}
BUILD_DIR=build/release
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUAYSET_TESTS=OFF \
      -DQUAYSET_BENCH=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
      >/dev/null
TARGETS=(quayset)
[ "$SIMULATE" -eq 1 ] && TARGETS+=(quayset-sim)
cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${TARGETS[@]}"

if [ "$SIMULATE" -eq 0 ]; then
  exec "$BUILD_DIR/shell/quayset/quayset"
fi

# The simulated home keeps what the program writes (settings, documents, logs, fault reports)
# from one run to the next. The simulator prints its terminal's path on its first line and runs
# until it is stopped.
SIM_HOME="$PWD/build/simulate-home"
mkdir -p "$SIM_HOME/config" "$SIM_HOME/Documents"
# The file prompts start in Documents/, whether or not the desktop's user folders are set up.
[ -f "$SIM_HOME/config/user-dirs.dirs" ] ||
  echo 'XDG_DOCUMENTS_DIR="$HOME/Documents"' >"$SIM_HOME/config/user-dirs.dirs"
SIM_OUT="$SIM_HOME/quayset-sim.out"
rm -f "$SIM_OUT"  # the last run's port must not be read as this one's
# The simulator also puts a programming file of its nodes' newer firmware into the program's
# firmware folder, so a firmware change can be tried against them.
"$BUILD_DIR/simulator/tool/quayset-sim" --firmware-folder "$SIM_HOME/data/Pelorvane/Shared/pvnp" \
  >"$SIM_OUT" &
SIM_PID=$!
trap 'kill "$SIM_PID" 2>/dev/null; wait "$SIM_PID" 2>/dev/null' EXIT
PORT=""
for _ in $(seq 100); do
  PORT=$(head -n1 "$SIM_OUT" 2>/dev/null || true)
  [ -n "$PORT" ] && break
  kill -0 "$SIM_PID" 2>/dev/null || { echo "quayset-sim did not start" >&2; exit 1; }
  sleep 0.1
done
[ -n "$PORT" ] || { echo "quayset-sim gave no port" >&2; exit 1; }
echo "Simulated gateway on $PORT; settings, documents and logs in $SIM_HOME"
HOME="$SIM_HOME" XDG_CONFIG_HOME="$SIM_HOME/config" XDG_DATA_HOME="$SIM_HOME/data" \
  "$BUILD_DIR/shell/quayset/quayset" --serial-port "$PORT"
