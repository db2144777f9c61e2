#!/usr/bin/env bash
# Runs fuzz targets with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   fuzz/run.sh TARGET SECONDS     one target for as long as asked
#   fuzz/run.sh --all SECONDS      every target, a few at a time (the test command's short run)
#   fuzz/run.sh --all 3600 -runs=1000000   every target for a million executions (docs/fuzzing.md)
#   fuzz/run.sh --list             the targets
#
# Configures build/fuzz with clang-16 when needed and builds what it runs. Each target
# starts from its seeds (written by the target itself), the corpus it grew before
# (build/fuzz/corpus/TARGET) and the regression files of past findings
# (fuzz/regressions/TARGET). A finding is written to build/fuzz/findings/TARGET/ and
# fails the run. MV2_FUZZ_JOBS sets how many targets run at once (default 4); extra
# libFuzzer flags may follow the seconds (-runs=1000000, -jobs=4, ...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
cd "$root"
# clang-16's symbolizer (package llvm-16), so that a finding's stack names functions,
# files and lines; one given in the environment is kept.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
  ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-16 || true)
  [ -n "$ASAN_SYMBOLIZER_PATH" ] || echo "fuzz: llvm-symbolizer-16 is missing (scripts/deps.sh installs it): stacks will not be readable" >&2
fi
export ASAN_SYMBOLIZER_PATH

configure() {
  if [ ! -f "$build/build.ninja" ]; then
    # -O1 as libFuzzer advises: several times the executions of -O0, and the sanitizers still see everything.
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-16 \
      -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DMV2_FUZZ=ON > "$build.configure.log" 2>&1 ||
      { cat "$build.configure.log"; exit 1; }
  fi
}

targets() { sed -n 's/^mv2_add_fuzz_target(\([a-z0-9_]*\).*/\1/p' fuzz/CMakeLists.txt; }

# run_one TARGET SECONDS [libFuzzer flags...]: prints one line, fails on a finding.
run_one() {
  local name=$1 seconds=$2
  shift 2
  local exe=$build/fuzz/fuzz_$name corpus=$build/corpus/$name seeds=$build/seeds/$name
  local findings=$build/findings/$name log=$build/logs/$name.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")" "$root/fuzz/regressions/$name"
  rm -rf "$seeds"
  MV2_FUZZ_WRITE_SEEDS=$seeds "$exe" > /dev/null
  if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ALSOFT_DRIVERS=null "$exe" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$@" "$corpus" "$seeds" "$root/fuzz/regressions/$name" \
    > "$log" 2>&1; then
    local runs took
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    echo "fuzz: $name: ${runs:-?} runs in ${took:-$seconds} s, no finding"
  else
    echo "fuzz: $name: FINDING (log: $log, input in $findings/)"
    grep -m5 -E "ERROR|runtime error|SUMMARY" "$log" || tail -20 "$log"
    return 1
  fi
}

case "${1:-}" in
  --list) targets ;;
  --all)
    seconds=${2:?seconds}
    shift 2
    configure
    cmake --build "$build" -j "${MV2_JOBS:-6}" --target fuzz_all > "$build.build.log" 2>&1 ||
      { tail -40 "$build.build.log"; exit 1; }
    export -f run_one
    export build root
    failed=0
    targets | xargs -P "${MV2_FUZZ_JOBS:-4}" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$@" || failed=1
    exit $failed
    ;;
  ""|-*) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  *)
    name=$1 seconds=${2:?seconds}
    shift 2
    configure
    cmake --build "$build" -j "${MV2_JOBS:-6}" --target "fuzz_$name" > "$build.build.log" 2>&1 ||
      { tail -40 "$build.build.log"; exit 1; }
    run_one "$name" "$seconds" "$@"
    ;;
esac
