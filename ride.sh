#!/usr/bin/env bash
# The ride command: installs what is missing, builds the Release build, writes the
# sample course with the program's fonts and images beside it, and starts the main
# program (the rowing edition) in a window, or headless where no display exists or
# with --headless. A script makes the rider's choices in the menus: race now on the
# sample course, the ride on the keyboard, back to the menus with the ride saved,
# quit; then the saved ride is shown. With --engine the course is ridden through the
# engine library alone (any sport, the keyboard or a simulated machine), which prints
# the ride's distance, time and average speed. ./ride.sh --help says the options.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
  cat <<'EOF'
usage: ./ride.sh [options]
Builds the Release build, writes the sample course and rides it in the main program:
its menus start a race on the course, the ride ends after the minutes asked for,
the menus save it and the program quits.
  --engine           ride through the engine library alone, without the program
                     and its menus (the options marked "engine")
  --sport S          engine: bike, run, row or pedalcar (default bike; the main
                     program is the rowing edition)
  --course N         course number 1-999 for the sample course (default 1)
  --minutes M        length of the ride in minutes (default 1)
  --machine K        engine: keyboard (default; in a window Page Up and Page Down
                     set the speed, Escape ends the ride) or reference (a
                     reference-protocol bike simulated on a pseudo-terminal; bike
                     and run)
  --speed MPH        the speed the keyboard or the simulated bike rides at
                     (default 20)
  --grade PCT        engine: a constant grade, -20 to 20 percent
  --headless         no window even where a display exists
  --screenshots S    engine: a screenshot every S seconds and at the end
                     (default 10; 0 none)
  --data FOLDER      where the course and the ride's settings go
                     (default build/release/ride)
  --help             this text
EOF
}

sport=bike course=1 data=build/release/ride headless=0 engine=0 minutes=1 speed=20
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --help|-h) usage; exit 0 ;;
    --engine) engine=1; shift ;;
    --minutes) minutes=${2:?--minutes needs a value}; args+=("$1" "$2"); shift 2 ;;
    --speed) speed=${2:?--speed needs a value}; args+=("$1" "$2"); shift 2 ;;
    --headless) headless=1; args+=("$1"); shift ;;
    --sport) sport=${2:?--sport needs a value}; args+=("$1" "$2"); shift 2 ;;
    --course) course=${2:?--course needs a value}; args+=("$1" "$2"); shift 2 ;;
    --data) data=${2:?--data needs a value}; shift 2 ;;
    --machine|--grade|--screenshots) args+=("$1" "${2:?$1 needs a value}"); shift 2 ;;
    *) echo "ride.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
done
case "$sport" in
  bike) sport_number=0 ;; run) sport_number=1 ;; row) sport_number=2 ;; pedalcar) sport_number=3 ;;
  *) echo "ride.sh: --sport is bike, run, row or pedalcar" >&2; exit 2 ;;
esac
# The main program is the rowing edition; its script takes whole numbers.
if [ "$engine" = 0 ]; then
  sport_number=2
  for value in "$minutes" "$speed" "$course"; do
    case "$value" in ''|*[!0-9]*) echo "ride.sh: --minutes, --speed and --course are whole numbers" >&2; exit 2 ;; esac
  done
fi

bash scripts/deps.sh
build=build/release
# Configured as the test command configures it, so that the two share the tree.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMV2_SANITIZE=OFF -DMV2_BUILD_TESTS=ON -DMV2_BUILD_BENCH=ON \
  >/dev/null
if [ "$engine" = 1 ]; then targets=(mv2ride coursegen); else targets=(MV2KTBike coursegen); fi
cmake --build "$build" -j "${MV2_JOBS:-$(nproc)}" --target "${targets[@]}"

# The course, then what an installation puts beside it: the fonts, the images and the
# list of the menu items shown over a ride.
mkdir -p "$data/fonts" "$data/textures"
"$build/tools/coursegen/coursegen" --sport "$sport_number" "$data" "$course" >/dev/null
cp platform/ui2d/fonts/* "$data/fonts/"
cp engine/world/data/textures/* engine/core/form/data/textures/* "$data/textures/"
cp mainapp/menus/data/InGameUIConfig.xml "$data/"

# No display: headless. Sound goes to no device under a headless ride.
if [ "$headless" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "ride.sh: no display; riding headless"
  args+=(--headless)
  headless=1
fi
if [ "$headless" = 1 ]; then export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}; fi
if [ "$engine" = 1 ]; then exec "$build/tools/ride/mv2ride" --data "$data" "${args[@]}"; fi

# The main program: its settings and rides go below the data folder, the courses
# are found in it. The script is the rider: no update now, race now on the course,
# the ride at the speed asked for, save it, quit.
data=$(cd "$data" && pwd)
program=$(pwd)/$build/mainapp/MV2KTBike
export MV2_DATA_DIR=${MV2_DATA_DIR:-$data}
if [ "$headless" = 1 ]; then export SDL_VIDEODRIVER=offscreen; fi
script="$data/menu-script.txt"
{
  echo 'answer no'
  echo "<requestAction id=\"selectCourse\"><param name=\"courseIndex\" value=\"$((10#$course - 1))\" /></requestAction>"
  echo "ride $((10#$minutes * 60)) $((10#$speed))"
  echo '<requestAction id="raceNow"/>'
  echo 'answer yes'
  echo 'wait-ride'
  echo '<requestAction id="quit"/>'
} > "$script"
rides="$MV2_DATA_DIR/Trelvan/Movantris2KT_for_Rowing"
list_rides() { { find "$rides" -path '*/Courses/*' -name '*.m2p' 2>/dev/null || true; } | sort; }
before=$(list_rides)
(cd "$data" && "$program" -w --menu-script "$script")
saved=$(comm -13 <(echo "$before") <(list_rides) | grep . || true)
if [ -z "$saved" ]; then
  echo "ride.sh: the program saved no ride" >&2
  exit 1
fi
echo "ride.sh: the ride was saved as $saved"
# The ride's text export ends with its time and distance: after the line 254 come
# the last sample, the time, the line 256 and the distance.
raw=$(ls -t "$rides/RAW Files/"*.RAW 2>/dev/null | head -1 || true)
if [ -n "$raw" ]; then
  awk '{ sub(/\r$/, "") }
       found { n++ }
       found && n == 2 { time = $0 }
       found && n == 4 { print "ride.sh: " FILENAME ": " $1 " miles in " time " (h.m.s.hundredths)"; exit }
       $0 == "254" { found = 1; n = 0 }' "$raw"
fi
