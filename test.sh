#!/usr/bin/env bash
# The test command: installs what is missing, builds the Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer, runs every fuzz target briefly,
# and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/deps.sh
bash scripts/check-format.sh

build=build/debug
jobs=${MV2_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV2_SANITIZE=ON -DMV2_BUILD_TESTS=ON
cmake --build "$build" -j "$jobs"
# Every fuzz target for a moment, with clang-16 and libFuzzer in build/fuzz (fuzz/run.sh).
MV2_JOBS=$jobs bash fuzz/run.sh --all "${MV2_FUZZ_SECONDS:-2}"
# Sessions with simulated machines on pseudo-terminals keep real line timing; on a
# machine loaded by other work one can miss its moment. A test runs a second time
# only after a failure, and a test that fails twice fails the run.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --repeat until-pass:2 "$@"
