# What the scripts in bench/ share, sourced after `root` and `build` are set:
#   bench_fail MESSAGE…          says what did not come, on standard error, and ends the script
#   bench_build [--bench] TARGET…  configures $build when it was never configured (with the
#                                benchmarks when --bench is given, adding them to a folder
#                                configured without), then builds the targets, so that a fresh
#                                clone runs and a binary is never older than its sources
#   bench_display SIZE [DISPLAY] starts Xvfb on DISPLAY (":71" or "71") or, without one, on a
#                                display it picks free itself; sets `server` and DISPLAY
#   bench_private_home           points HOME and the XDG folders at a scratch folder, removed on
#                                exit, so that no benchmark reads or writes the user's settings
#   bench_await_file FILE SECONDS [PID]  waits for FILE to hold something, while PID lives;
#                                fails when it does not come
# HALVENOR_BUILD_JOBS sets the build's parallel jobs (default: the processor count).

bench_fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# Runs a command with its output in a log, shown only when the command fails.
bench_quietly() { # what command…
  local what=$1 log
  shift
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    rm -f "$log"
    bench_fail "$what failed"
  fi
  rm -f "$log"
}

bench_build() {
  local benchmarks=OFF
  if [ "${1:-}" = --bench ]; then
    benchmarks=ON
    shift
  fi
  "$root/scripts/install-deps"
  # Line tables are what a profile of a bench needs, and they halve what the compiler writes.
  if [ ! -f "$build/build.ninja" ]; then
    echo "configuring $build"
    bench_quietly "configuring $build" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DHALVENOR_DEBUG_INFO=lines -DHALVENOR_BUILD_BENCH="$benchmarks"
  elif [ "$benchmarks" = ON ] && ! grep -q '^HALVENOR_BUILD_BENCH:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "configuring $build with the benchmarks"
    bench_quietly "configuring $build" cmake -S "$root" -B "$build" -DHALVENOR_BUILD_BENCH=ON
  fi
  echo "building $* in $build"
  bench_quietly "building $*" cmake --build "$build" --parallel "${HALVENOR_BUILD_JOBS:-$(nproc)}" --target "$@"
}

bench_display() { # size [display]
  local size=$1 wanted=${2:-} written
  written=$(mktemp)
  # The server writes its display number once it takes connections; with no number given it
  # picks a free one.
  Xvfb ${wanted:+":${wanted#:}"} -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$written" 2>/dev/null &
  server=$!
  bench_await_file "$written" 10 "$server" || true
  local number
  number=$(cat "$written")
  rm -f "$written"
  [ -n "$number" ] || bench_fail "Xvfb did not start${wanted:+ on :${wanted#:}} within 10 s"
  export DISPLAY=":$number"
}

bench_await_file() { # file seconds [pid]
  local deadline=$(( ${EPOCHREALTIME/./} / 1000 + $2 * 1000 ))
  while [ ! -s "$1" ]; do
    (( ${EPOCHREALTIME/./} / 1000 < deadline )) || return 1
    # A process that was to write it and has ended never will.
    [ -z "${3:-}" ] || kill -0 "$3" 2>/dev/null || return 1
    sleep 0.02
  done
}

bench_private_home() {
  bench_home=$(mktemp -d)
  trap 'rm -rf "$bench_home"' EXIT
  mkdir -m 700 "$bench_home/runtime"
  export HOME="$bench_home" XDG_CONFIG_HOME="$bench_home/config" XDG_DATA_HOME="$bench_home/data" \
    XDG_CACHE_HOME="$bench_home/cache" XDG_RUNTIME_DIR="$bench_home/runtime"
}
