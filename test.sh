#!/usr/bin/env bash
# The test command: installs what is missing, builds the Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer (build/debug) and the Release build,
# optimised, without sanitizers and with the benchmarks (build/release), runs every
# fuzz target briefly, and runs every test in both builds. Address reuse, uninitialised
# reads and undefined behaviour the optimiser exploits show in the Release build; the
# sanitizers' own checks in the Debug one. Both trees are kept and built incrementally.
#
#   MV2_JOBS            parallel jobs of the builds and the tests (default: every core)
#   MV2_FUZZ_SECONDS    how long each fuzz target runs (default 2)
#   further arguments   go to both test runs (ctest), e.g. -R engine_world
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/deps.sh
bash scripts/check-format.sh

jobs=${MV2_JOBS:-$(nproc)}
debug=build/debug
release=build/release
started=$(date +%s)
phase_started=$started
report=()

# phase NAME: notes how long the phase that just ended took.
phase() {
  local now
  now=$(date +%s)
  report+=("time: $1 $((now - phase_started)) s")
  phase_started=$now
}

cmake -S . -B "$debug" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV2_SANITIZE=ON -DMV2_BUILD_TESTS=ON
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMV2_SANITIZE=OFF -DMV2_BUILD_TESTS=ON -DMV2_BUILD_BENCH=ON

# The Release build runs beside the Debug build and, where it takes longer (a first
# build), beside the fuzz targets and the Debug tests, at the lowest priority: it takes
# the cores that the others leave idle. It runs in a process group of its own, so that
# a run that ends early stops all of it.
setsid -w bash -c 'start=$(date +%s); status=0
  nice -n 19 cmake --build "$0" -j "$1" > build/release.build.log 2>&1 || status=$?
  echo $(($(date +%s) - start)) > build/release.build.seconds; exit $status' "$release" "$jobs" &
release_build=$!

# summary: what the run found, last in its output.
summary() {
  report+=("time: whole run $(($(date +%s) - started)) s")
  printf '%s\n' "${report[@]}"
}
trap 'kill -- -"$release_build" 2>/dev/null || true; summary' EXIT

cmake --build "$debug" -j "$jobs"
phase "debug build"

# Every fuzz target for a moment, with clang-16 and libFuzzer in build/fuzz (fuzz/run.sh).
MV2_JOBS=$jobs bash fuzz/run.sh --all "${MV2_FUZZ_SECONDS:-2}"
phase "fuzz targets"

# The tests that passed only on their second try in a test run's log.
second_tries() {
  awk '/Test +#[0-9]+: / {
         name = $0; sub(/.*Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
         if ($0 ~ / Passed +[0-9.]+ sec/) passed[name] = 1; else failed[name] = 1
       }
       END { for (n in passed) if (n in failed) print n }' "$1" | sort | paste -sd ' ' -
}

# run_tests NAME TREE [ctest arguments...]: every test of a tree. Sessions with
# simulated machines on pseudo-terminals keep real line timing, so a test runs a
# second time after a failure and fails the run only when it fails twice; every test
# that needed the second try is listed at the end, since it hides a fault to find.
run_tests() {
  local name=$1 tree=$2 log=$2.ctest.log status=0
  shift 2
  ctest --test-dir "$tree" --output-on-failure -j "$jobs" --repeat until-pass:2 "$@" 2>&1 | tee "$log" || status=1
  local retried
  retried=$(second_tries "$log")
  report+=("test: $name: passed only on their second try: ${retried:-none}")
  phase "$name tests"
  return $status
}

run_tests Debug "$debug" "$@"

if ! wait "$release_build"; then
  grep -E "error:|FAILED:" build/release.build.log | head -40
  tail -30 build/release.build.log
  echo "the Release build failed; its log: build/release.build.log"
  exit 1
fi
report+=("time: release build $(cat build/release.build.seconds) s (beside the steps above)")
phase_started=$(date +%s)

run_tests Release "$release" "$@"
