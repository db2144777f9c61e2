#!/usr/bin/env bash
# The ride command: installs what is missing, builds the Release build, writes the
# sample course with the program's fonts and images beside it, and rides it through
# the engine library in a window (headless where no display exists, or with
# --headless), on the keyboard or a simulated machine. At the end it prints the
# ride's distance, time and average speed. ./ride.sh --help says the options.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
  cat <<'EOF'
usage: ./ride.sh [options]
Builds the Release build, writes the sample course and rides it.
  --sport S          bike, run, row or pedalcar (default bike)
  --course N         course number 1-999 for the sample course (default 1)
  --minutes M        length of the ride in minutes (default 1)
  --machine K        keyboard (default; in a window Page Up and Page Down set the
                     speed, Escape ends the ride) or reference (a reference-protocol
                     bike simulated on a pseudo-terminal; bike and run)
  --speed MPH        the speed a headless keyboard or the simulated bike rides at
                     (default 20)
  --grade PCT        a constant grade, -20 to 20 percent, instead of the course's
  --headless         no window even where a display exists; screenshots are written
  --screenshots S    a screenshot every S seconds and at the end (default 10; 0 none)
  --data FOLDER      where the course and the ride's settings go
                     (default build/release/ride)
  --help             this text
EOF
}

sport=bike course=1 data=build/release/ride headless=0
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --help|-h) usage; exit 0 ;;
    --headless) headless=1; args+=("$1"); shift ;;
    --sport) sport=${2:?--sport needs a value}; args+=("$1" "$2"); shift 2 ;;
    --course) course=${2:?--course needs a value}; args+=("$1" "$2"); shift 2 ;;
    --data) data=${2:?--data needs a value}; shift 2 ;;
    --minutes|--machine|--speed|--grade|--screenshots) args+=("$1" "${2:?$1 needs a value}"); shift 2 ;;
    *) echo "ride.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
done
case "$sport" in
  bike) sport_number=0 ;; run) sport_number=1 ;; row) sport_number=2 ;; pedalcar) sport_number=3 ;;
  *) echo "ride.sh: --sport is bike, run, row or pedalcar" >&2; exit 2 ;;
esac

bash scripts/deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMV2_BUILD_TESTS=OFF -DMV2_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${MV2_JOBS:-$(nproc)}" --target mv2ride coursegen

# The course, then what an installation puts beside it: the fonts and the images.
mkdir -p "$data/fonts" "$data/textures"
"$build/tools/coursegen/coursegen" --sport "$sport_number" "$data" "$course" >/dev/null
cp platform/ui2d/fonts/* "$data/fonts/"
cp engine/world/data/textures/* engine/core/form/data/textures/* "$data/textures/"

# No display: headless. Sound goes to no device under a headless ride.
if [ "$headless" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "ride.sh: no display; riding headless"
  args+=(--headless)
  headless=1
fi
if [ "$headless" = 1 ]; then export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}; fi
exec "$build/tools/ride/mv2ride" --data "$data" "${args[@]}"
